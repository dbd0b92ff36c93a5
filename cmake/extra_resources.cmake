# Embedded resources: every file under assets/, the pictures and animations that the generator in
# tools/asset_gen draws at build time, and the font files of the installed Debian font packages
# are compiled into qrv_resources. A sorted table (path, bytes, SHA-256, time) is generated with
# the bytes pulled in by the assembler's .incbin, so nothing is read from disk at run time.

set(qrv_gen_assets ${CMAKE_BINARY_DIR}/generated/assets)
set(qrv_gen_resources ${CMAKE_BINARY_DIR}/generated/resources)
set(qrv_art ${CMAKE_SOURCE_DIR}/tools/asset_gen/art)
file(MAKE_DIRECTORY ${qrv_gen_assets}/engine ${qrv_gen_assets}/icons ${qrv_gen_assets}/waves ${qrv_gen_resources})

# ---- the generator ------------------------------------------------------------------------
file(GLOB qrv_asset_gen_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/asset_gen/*.cpp)
add_executable(qrv_asset_gen ${qrv_asset_gen_srcs})
target_link_libraries(qrv_asset_gen PRIVATE PkgConfig::RSVG gif m)
# It runs during the build: keep sanitizers out of it, so that a leak report from a system
# library (fontconfig, librsvg) cannot fail a sanitizer build.
target_compile_options(qrv_asset_gen PRIVATE -fno-sanitize=all)
target_link_options(qrv_asset_gen PRIVATE -fno-sanitize=all)

# Each entry: embedded path, then the source drawing (SVG) and the pixel size it is drawn at.
set(qrv_raster_jobs
  icons/about_us.png           ${CMAKE_SOURCE_DIR}/assets/icons/about_us.svg 24 24
  icons/about_us_box.png       ${qrv_art}/about_us_box.svg 16 16
  icons/arrow.png              ${CMAKE_SOURCE_DIR}/assets/icons/arrow.svg 24 24
  icons/camera.png             ${CMAKE_SOURCE_DIR}/assets/icons/camera.svg 24 24
  icons/circle.png             ${CMAKE_SOURCE_DIR}/assets/icons/circle.svg 24 24
  icons/delete.png             ${CMAKE_SOURCE_DIR}/assets/icons/delete.svg 24 24
  icons/engine-icon.png        ${CMAKE_SOURCE_DIR}/assets/icons/engine-icon.svg 24 24
  icons/intermediate-reluctor-wheel-markers.png ${CMAKE_SOURCE_DIR}/assets/icons/intermediate-reluctor-wheel-markers.svg 24 24
  icons/logo-text.png          ${qrv_art}/logo-text.svg 120 88
  icons/logo.png               ${qrv_art}/logo.svg 160 160
  icons/p_horiz.png            ${CMAKE_SOURCE_DIR}/assets/icons/p_horiz.svg 24 24
  icons/p_vert.png             ${CMAKE_SOURCE_DIR}/assets/icons/p_vert.svg 24 24
  icons/primary-reluctor-wheel-markers.png ${CMAKE_SOURCE_DIR}/assets/icons/primary-reluctor-wheel-markers.svg 24 24
  icons/quadric.png            ${CMAKE_SOURCE_DIR}/assets/icons/quadric.svg 24 24
  icons/redo.png               ${CMAKE_SOURCE_DIR}/assets/icons/redo.svg 38 38
  icons/sec_horiz.png          ${CMAKE_SOURCE_DIR}/assets/icons/sec_horiz.svg 24 24
  icons/sec_vert.png           ${CMAKE_SOURCE_DIR}/assets/icons/sec_vert.svg 24 24
  icons/settings.png           ${CMAKE_SOURCE_DIR}/assets/icons/settings.svg 24 24
  icons/text.png               ${CMAKE_SOURCE_DIR}/assets/icons/text.svg 188 196
  icons/trash.png              ${CMAKE_SOURCE_DIR}/assets/icons/trash.svg 24 24
  icons/undo.png               ${CMAKE_SOURCE_DIR}/assets/icons/undo.svg 38 38
  icons/waves-icon.png         ${CMAKE_SOURCE_DIR}/assets/icons/waves-icon.svg 24 24
  splash.png                   ${qrv_art}/splash.svg 360 263
)
set(qrv_raster_args)
set(qrv_raster_outputs)
set(qrv_raster_sources)
set(qrv_generated_paths)
list(LENGTH qrv_raster_jobs n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last} 4)
  math(EXPR j1 "${i} + 1")
  math(EXPR j2 "${i} + 2")
  math(EXPR j3 "${i} + 3")
  list(GET qrv_raster_jobs ${i} path)
  list(GET qrv_raster_jobs ${j1} src)
  list(GET qrv_raster_jobs ${j2} w)
  list(GET qrv_raster_jobs ${j3} h)
  list(APPEND qrv_raster_args ${src} ${qrv_gen_assets}/${path} ${w} ${h})
  list(APPEND qrv_raster_outputs ${qrv_gen_assets}/${path})
  list(APPEND qrv_raster_sources ${src})
  list(APPEND qrv_generated_paths ${path})
endforeach()
list(REMOVE_DUPLICATES qrv_raster_sources)
add_custom_command(OUTPUT ${qrv_raster_outputs}
  COMMAND qrv_asset_gen raster ${qrv_raster_args}
  DEPENDS qrv_asset_gen ${qrv_raster_sources}
  COMMENT "Drawing icons, logo and splash" VERBATIM)

# The program icon file: the logo at ten sizes.
add_custom_command(OUTPUT ${qrv_gen_assets}/logo.ico
  COMMAND qrv_asset_gen ico ${qrv_art}/logo.svg ${qrv_gen_assets}/logo.ico 16 20 24 32 40 48 64 96 128 256
  DEPENDS qrv_asset_gen ${qrv_art}/logo.svg
  COMMENT "Drawing the program icon" VERBATIM)
list(APPEND qrv_generated_paths logo.ico)

# The engine-cycle animations: cylinder 1 and the view of every other cylinder.
add_custom_command(OUTPUT ${qrv_gen_assets}/engine/1-1.gif
  COMMAND qrv_asset_gen engine main ${qrv_gen_assets}/engine/1-1.gif
  DEPENDS qrv_asset_gen COMMENT "Drawing the engine animation" VERBATIM)
add_custom_command(OUTPUT ${qrv_gen_assets}/engine/1-1-other.gif
  COMMAND qrv_asset_gen engine other ${qrv_gen_assets}/engine/1-1-other.gif
  DEPENDS qrv_asset_gen COMMENT "Drawing the engine animation of the other cylinders" VERBATIM)
list(APPEND qrv_generated_paths engine/1-1.gif engine/1-1-other.gif)

# The valve-timing pictures: intake and exhaust camshaft each one tooth back, right, forward.
set(qrv_waves_outputs)
foreach(i 0 1 2)
  foreach(e 0 1 2)
    list(APPEND qrv_waves_outputs ${qrv_gen_assets}/waves/${i}${e}.png)
    list(APPEND qrv_generated_paths waves/${i}${e}.png)
  endforeach()
endforeach()
add_custom_command(OUTPUT ${qrv_waves_outputs}
  COMMAND qrv_asset_gen waves ${qrv_gen_assets}/waves
  DEPENDS qrv_asset_gen COMMENT "Drawing the valve-timing pictures" VERBATIM)

# ---- fonts from the Debian packages -------------------------------------------------------
# Embedded name, then the packaged file. Families with no Debian package are bound to the
# nearest packaged face: Caveat Brush to Kaushan Script (a brush script). Every bold and italic
# face that a package ships is embedded too (Dancing Script ships a bold but no italic).
set(qrv_fonts
  CaveatBrush-Regular.ttf        opentype/kaushanscript/KaushanScript-Regular.otf
  ComicNeue-Bold.ttf             opentype/comic-neue/ComicNeue-Bold.otf
  ComicNeue-BoldItalic.ttf       opentype/comic-neue/ComicNeue-BoldItalic.otf
  ComicNeue-Italic.ttf           opentype/comic-neue/ComicNeue-Italic.otf
  ComicNeue-Regular.ttf          opentype/comic-neue/ComicNeue-Regular.otf
  DancingScript-Bold.ttf         opentype/dancingscript/DancingScript-Bold.otf
  DancingScript-Regular.ttf      opentype/dancingscript/DancingScript-Regular.otf
  DejaVuSans-Bold.ttf            truetype/dejavu/DejaVuSans-Bold.ttf
  DejaVuSans-BoldOblique.ttf     truetype/dejavu/DejaVuSans-BoldOblique.ttf
  DejaVuSans-Oblique.ttf         truetype/dejavu/DejaVuSans-Oblique.ttf
  DejaVuSans.ttf                 truetype/dejavu/DejaVuSans.ttf
  DejaVuSansMono-Bold.ttf        truetype/dejavu/DejaVuSansMono-Bold.ttf
  DejaVuSansMono-BoldOblique.ttf truetype/dejavu/DejaVuSansMono-BoldOblique.ttf
  DejaVuSansMono-Oblique.ttf     truetype/dejavu/DejaVuSansMono-Oblique.ttf
  DejaVuSansMono.ttf             truetype/dejavu/DejaVuSansMono.ttf
  DejaVuSerif-Bold.ttf           truetype/dejavu/DejaVuSerif-Bold.ttf
  DejaVuSerif-BoldItalic.ttf     truetype/dejavu/DejaVuSerif-BoldItalic.ttf
  DejaVuSerif-Italic.ttf         truetype/dejavu/DejaVuSerif-Italic.ttf
  DejaVuSerif.ttf                truetype/dejavu/DejaVuSerif.ttf
  LiberationMono-Bold.ttf        truetype/liberation2/LiberationMono-Bold.ttf
  LiberationMono-BoldItalic.ttf  truetype/liberation2/LiberationMono-BoldItalic.ttf
  LiberationMono-Italic.ttf      truetype/liberation2/LiberationMono-Italic.ttf
  LiberationMono-Regular.ttf     truetype/liberation2/LiberationMono-Regular.ttf
  LiberationSans-Bold.ttf        truetype/liberation2/LiberationSans-Bold.ttf
  LiberationSans-BoldItalic.ttf  truetype/liberation2/LiberationSans-BoldItalic.ttf
  LiberationSans-Italic.ttf      truetype/liberation2/LiberationSans-Italic.ttf
  LiberationSans-Regular.ttf     truetype/liberation2/LiberationSans-Regular.ttf
  LiberationSerif-Bold.ttf       truetype/liberation2/LiberationSerif-Bold.ttf
  LiberationSerif-BoldItalic.ttf truetype/liberation2/LiberationSerif-BoldItalic.ttf
  LiberationSerif-Italic.ttf     truetype/liberation2/LiberationSerif-Italic.ttf
  LiberationSerif-Regular.ttf    truetype/liberation2/LiberationSerif-Regular.ttf
  NotoSansSymbols2-Regular.ttf   truetype/noto/NotoSansSymbols2-Regular.ttf
  Roboto-Bold.ttf                truetype/roboto/unhinted/RobotoTTF/Roboto-Bold.ttf
  Roboto-BoldItalic.ttf          truetype/roboto/unhinted/RobotoTTF/Roboto-BoldItalic.ttf
  Roboto-Italic.ttf              truetype/roboto/unhinted/RobotoTTF/Roboto-Italic.ttf
  Roboto-Regular.ttf             truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf
)
set(QRV_FONT_DIR /usr/share/fonts CACHE PATH "Root of the installed font packages")

# ---- the table ----------------------------------------------------------------------------
# Manifest lines "path<TAB>file", sorted by path in byte order.
set(qrv_manifest_lines)
set(qrv_embedded_files)
set(qrv_seen_paths)
macro(qrv_embed path file)
  if(NOT "${path}" MATCHES "^[A-Za-z0-9_.-]+(/[A-Za-z0-9_.-]+)*$")
    message(FATAL_ERROR "embedded path '${path}' must use only letters, digits, '_', '.', '-' and '/'")
  endif()
  if("${path}" IN_LIST qrv_seen_paths)
    message(FATAL_ERROR "embedded path '${path}' is given twice")
  endif()
  list(APPEND qrv_seen_paths "${path}")
  list(APPEND qrv_manifest_lines "${path}\t${file}")
  list(APPEND qrv_embedded_files "${file}")
endmacro()

# Everything under assets/ (hidden files aside), so that a new file there is picked up.
file(GLOB_RECURSE qrv_asset_files LIST_DIRECTORIES false RELATIVE ${CMAKE_SOURCE_DIR}/assets
     CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/*)
foreach(rel ${qrv_asset_files})
  if(NOT rel MATCHES "(^|/)\\.")
    qrv_embed("${rel}" "${CMAKE_SOURCE_DIR}/assets/${rel}")
  endif()
endforeach()
foreach(path ${qrv_generated_paths})
  qrv_embed("${path}" "${qrv_gen_assets}/${path}")
endforeach()
list(LENGTH qrv_fonts n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET qrv_fonts ${i} name)
  list(GET qrv_fonts ${j} rel)
  if(NOT EXISTS "${QRV_FONT_DIR}/${rel}")
    message(FATAL_ERROR "font ${QRV_FONT_DIR}/${rel} is missing: install the font packages (scripts/deps.sh)")
  endif()
  qrv_embed("fonts/${name}" "${QRV_FONT_DIR}/${rel}")
endforeach()

list(SORT qrv_manifest_lines COMPARE STRING)
list(JOIN qrv_manifest_lines "\n" qrv_manifest_text)
set(qrv_manifest ${qrv_gen_resources}/embedded_assets.manifest)
file(CONFIGURE OUTPUT ${qrv_manifest} CONTENT "${qrv_manifest_text}\n" @ONLY)

set(qrv_table_cpp ${qrv_gen_resources}/embedded_assets.cpp)
add_custom_command(OUTPUT ${qrv_table_cpp}
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${qrv_manifest} -DOUT=${qrv_table_cpp}
          -P ${CMAKE_SOURCE_DIR}/cmake/embed_assets.cmake
  DEPENDS ${qrv_manifest} ${CMAKE_SOURCE_DIR}/cmake/embed_assets.cmake ${qrv_embedded_files}
  COMMENT "Generating the table of embedded files" VERBATIM)
# The assembler reads the files through .incbin, which the compiler's dependency scan misses.
set_source_files_properties(${qrv_table_cpp} PROPERTIES OBJECT_DEPENDS "${qrv_embedded_files}")
target_sources(qrv_resources PRIVATE ${qrv_table_cpp})

# The resource tests read the generated GIFs with an independent decoder.
if(TARGET test_resources_unit)
  target_link_libraries(test_resources_unit PRIVATE gif)
endif()
