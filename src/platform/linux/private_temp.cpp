// The private temporary folder and exclusive file creation inside it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/folders.hpp"
#include "util/sys_error.hpp"

namespace platform {
namespace {

// $XDG_RUNTIME_DIR when it names an existing folder (a stale value, e.g. after su, falls back
// to /tmp), else /tmp/quorvalen-<uid>.
std::filesystem::path temp_candidate() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime == '/') {
        struct stat st {};
        if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) {
            return std::filesystem::path(runtime) / "quorvalen";
        }
    }
    return "/tmp/quorvalen-" + std::to_string(::getuid());
}

}  // namespace

util::Result<std::filesystem::path> private_temp_dir() {
    const std::filesystem::path dir = temp_candidate();
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        return util::fail("temporary folder {}: create: {}", dir.string(), util::sys_error(errno));
    }
    // lstat: a symlink planted at this name must not redirect our files elsewhere.
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) {
        return util::fail("temporary folder {}: {}", dir.string(), util::sys_error(errno));
    }
    if (!S_ISDIR(st.st_mode)) {
        return util::fail("temporary folder {}: not a real folder", dir.string());
    }
    if (st.st_uid != ::getuid()) {
        return util::fail("temporary folder {}: owned by uid {}, not {}", dir.string(), st.st_uid,
                          ::getuid());
    }
    if ((st.st_mode & 077) != 0) {
        return util::fail("temporary folder {}: mode {:o} lets other users in", dir.string(),
                          st.st_mode & 07777);
    }
    return dir;
}

util::Result<util::UniqueFd> create_exclusive(const std::filesystem::path& path, mode_t mode) {
    util::UniqueFd fd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fd) return util::fail("create {}: {}", path.string(), util::sys_error(errno));
    return fd;
}

}  // namespace platform
