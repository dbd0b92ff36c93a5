#pragma once
// Text of an errno value, safe to call from any thread (unlike strerror).

#include <string>
#include <system_error>

namespace util {

[[nodiscard]] inline std::string sys_error(int err) {
    return std::error_code(err, std::generic_category()).message();
}

}  // namespace util
