/*
 * Creates missing folders from the outermost inwards by recursing on the parent first; a folder
 * that already exists keeps its mode.
 */
#include "cases/private_dirs.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace cases {

util::Status make_private_dirs(const std::filesystem::path& dir) {
    std::error_code ec;
    if (std::filesystem::is_directory(dir, ec)) return {};
    std::filesystem::path parent = dir.parent_path();
    if (!parent.empty() && parent != dir) QRV_TRY_CTX(make_private_dirs(parent), "create folder");
    // EEXIST passes because another process may have made the folder meanwhile; the check below
    // still refuses a plain file of that name.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        return util::fail("create folder {}: {}", dir.string(), std::strerror(errno));
    }
    if (!std::filesystem::is_directory(dir, ec)) return util::fail("create folder {}: not a folder", dir.string());
    return {};
}

}  // namespace cases
