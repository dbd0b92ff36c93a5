# The executable loads its large optional libraries when first used (platform/lazy_library.hpp).
# The stubs define every function it calls from them (src/platform/linux/lazy_library_list.inc);
# linked with --as-needed, the executable then leaves those libraries out of the list the loader
# reads at start-up. Tests and benchmarks link the libraries as usual.

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
  enable_language(ASM)
  # Library (as -l names it) and the definition that carries its file name to the stubs.
  set(qrv_lazy_libraries avcodec avformat avutil swscale rsvg-2 cairo gobject-2.0 glib-2.0 curl secret-1 zip sqlcipher)
  set(qrv_lazy_defs)
  foreach(lib ${qrv_lazy_libraries})
    string(MAKE_C_IDENTIFIER ${lib} id)
    string(TOUPPER ${id} id)
    find_library(QRV_LAZY_PATH_${id} NAMES ${lib} REQUIRED)
    execute_process(COMMAND objdump -p ${QRV_LAZY_PATH_${id}} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
    string(REGEX MATCH "SONAME +([^\n ]+)" found "${dump}")
    if(NOT rc EQUAL 0 OR NOT found)
      message(FATAL_ERROR "no soname found for ${QRV_LAZY_PATH_${id}}")
    endif()
    list(APPEND qrv_lazy_defs "QRV_SONAME_${id}=\"${CMAKE_MATCH_1}\"")
  endforeach()
  set(stubs ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/linux/lazy_library_stubs_x86_64.S)
  target_sources(quorvalen PRIVATE ${stubs})
  set_source_files_properties(${stubs} PROPERTIES
    COMPILE_DEFINITIONS "${qrv_lazy_defs}"
    OBJECT_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/linux/lazy_library_list.inc)
  target_link_options(quorvalen PRIVATE -Wl,--as-needed)
endif()
