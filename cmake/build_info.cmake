# Writes the build-information header: the short source revision of the checkout being built
# ("00000000" outside a git checkout). Run at every build; the file is rewritten only when its
# text changes, so an unchanged revision recompiles nothing.
execute_process(COMMAND git -C ${SOURCE_DIR} rev-parse --short=8 HEAD
                OUTPUT_VARIABLE rev OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT rev MATCHES "^[0-9a-f]+$")
  set(rev "00000000")
endif()
set(text "#pragma once
// Generated at build time by cmake/build_info.cmake.

#include <string_view>

namespace util {

// The short source revision of the build.
inline constexpr std::string_view kBuildId = \"${rev}\";

}  // namespace util
")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT "${old}" STREQUAL "${text}")
  file(WRITE ${OUT} "${text}")
endif()
