# The source areas and what each one builds on. Core areas never link ImGui.
# util and platform depend on each other (logging finds its folder through platform, platform
# uses util's Result and file helpers); CMake links such static-library cycles correctly.
qrv_area(util        DIR src/util        DEPS nlohmann_json::nlohmann_json fmt::fmt spdlog::spdlog PkgConfig::SODIUM Threads::Threads stb PkgConfig::PNG PkgConfig::ZSTD gif)
qrv_area(platform    DIR src/platform    DEPS qrv_util PkgConfig::X11LIBS PkgConfig::CURL PkgConfig::SECRET PkgConfig::SODIUM)
qrv_area(settings    DIR src/settings    DEPS qrv_util qrv_platform)
qrv_area(i18n        DIR src/i18n        DEPS qrv_settings qrv_resources PkgConfig::ICU)
qrv_area(resources   DIR src/resources   DEPS qrv_util PkgConfig::RSVG PkgConfig::PNG PkgConfig::JPEG qrv_imgui)
qrv_area(elements    DIR src/elements    DEPS qrv_util)
qrv_area(screen_recorder DIR screen-recorder/src DEPS qrv_util qrv_platform PkgConfig::FFMPEG PkgConfig::X11LIBS)
qrv_area(cases       DIR src/cases       DEPS qrv_elements qrv_settings qrv_platform PkgConfig::SQLCIPHER PkgConfig::SODIUM PkgConfig::CURL PkgConfig::LIBZIP PkgConfig::ZLIB PkgConfig::SECRET)
qrv_area(canvas      DIR src/canvas      DEPS qrv_elements qrv_settings qrv_i18n qrv_resources qrv_imgui)
qrv_area(interaction DIR src/interaction DEPS qrv_canvas)
qrv_area(recording   DIR src/recording   DEPS qrv_util PkgConfig::FFMPEG)
qrv_area(announcements DIR src/announcements DEPS qrv_util qrv_settings qrv_platform qrv_cases PkgConfig::SODIUM)
qrv_area(updater     DIR src/updater     DEPS qrv_util qrv_settings qrv_announcements PkgConfig::CURL PkgConfig::SODIUM)
qrv_area(ui          DIR src/ui          DEPS qrv_interaction qrv_cases qrv_updater qrv_imgui)
qrv_area(app         DIR src/app         DEPS qrv_ui qrv_recording qrv_updater qrv_screen_recorder PkgConfig::ZSTD PkgConfig::PNG)
qrv_area(main        DIR src/main        DEPS qrv_app)
