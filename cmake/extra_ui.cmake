# The About dialog shows the source revision of the build: a header regenerated at every build.
set(qrv_build_info_header ${CMAKE_BINARY_DIR}/generated/util/build_info.hpp)
add_custom_target(qrv_build_info
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DOUT=${qrv_build_info_header}
          -P ${CMAKE_SOURCE_DIR}/cmake/build_info.cmake
  BYPRODUCTS ${qrv_build_info_header}
  COMMENT "Build information")
add_dependencies(qrv_ui qrv_build_info)
