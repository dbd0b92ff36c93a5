# Case store build steps.

# The Secret Service backend of key protection lives in the platform layer.
target_link_libraries(qrv_platform PUBLIC PkgConfig::SECRET)

# The mirror benchmark compares SQLCipher with plain SQLite running the same statements. The two
# libraries export the same symbols, so the plain half is a second program that compiles the
# mirror's statement code against libsqlite3; the benchmark starts it and runs the two halves
# phase by phase, alternately, in the same run.
if(QRV_BUILD_BENCH AND TARGET cases_mirror_bench)
  pkg_check_modules(PLAIN_SQLITE REQUIRED IMPORTED_TARGET sqlite3)
  add_executable(cases_mirror_plain_sqlite
    bench/cases_mirror_plain_sqlite.cpp
    src/cases/mirror/connection.cpp
    src/cases/mirror/schema.cpp
    src/cases/mirror/case_rows.cpp
    src/cases/mirror/vehicle_list.cpp
    src/cases/mirror/vehicle_detail_load.cpp
    src/cases/plate.cpp
    src/cases/text_trim.cpp)
  target_compile_definitions(cases_mirror_plain_sqlite PRIVATE QRV_PLAIN_SQLITE)
  target_include_directories(cases_mirror_plain_sqlite PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(cases_mirror_plain_sqlite PRIVATE qrv_util PkgConfig::PLAIN_SQLITE)
  add_dependencies(cases_mirror_bench cases_mirror_plain_sqlite)
  target_compile_definitions(cases_mirror_bench PRIVATE
    QRV_PLAIN_SQLITE_HELPER="$<TARGET_FILE:cases_mirror_plain_sqlite>")
endif()
