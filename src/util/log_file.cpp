/*
 * Moves an oversized log aside and opens the current one; rotation has to come first, because a
 * descriptor opened earlier would follow the renamed file.
 */
#include "util/log_file.hpp"

#include <fcntl.h>

#include <system_error>

namespace util {

bool rotate_log_if_large(const std::filesystem::path& log, const std::filesystem::path& prev) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(log, ec);
    // A missing log sets ec too, so a first run moves nothing.
    if (ec || size <= kLogRotateBytes) return false;
    std::filesystem::rename(log, prev, ec);
    return !ec;
}

UniqueFd open_log_file(const std::filesystem::path& log) {
    return UniqueFd(::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
}

}  // namespace util
