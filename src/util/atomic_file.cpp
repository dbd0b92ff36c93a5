#include "util/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "util/fd_write.hpp"
#include "util/logging.hpp"
#include "util/sys_error.hpp"
#include "util/unique_fd.hpp"

namespace util {
namespace {

// Makes the rename itself durable. The new content is already in place when this runs, so a
// failure is logged rather than reported as a failed write.
void sync_parent_dir(const std::filesystem::path& path) {
    std::filesystem::path dir = path.parent_path();
    if (dir.empty()) dir = ".";
    UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd || (::fsync(fd.get()) != 0 && errno != EINVAL)) {
        logger("util::atomic_file").warn("sync folder {}: {}", dir.string(), sys_error(errno));
    }
}

}  // namespace

Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
    std::filesystem::path tmp = path;
    tmp += ".tmp";
    UniqueFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fd) return fail("write {}: open {}: {}", path.string(), tmp.string(), sys_error(errno));

    auto abandon = [&](const char* step) -> Status {
        const int err = errno;
        fd.reset();
        ::unlink(tmp.c_str());
        return fail("write {}: {}: {}", path.string(), step, sys_error(err));
    };
    // O_CREAT's mode is narrowed by the umask and ignored for an existing leftover file.
    if (::fchmod(fd.get(), mode) != 0) return abandon("set mode");
    if (!write_all(fd.get(), bytes)) return abandon("write");
    if (::fsync(fd.get()) != 0) return abandon("fsync");
    if (::close(fd.release()) != 0) return abandon("close");
    if (::rename(tmp.c_str(), path.c_str()) != 0) return abandon("rename");
    sync_parent_dir(path);
    return {};
}

Status create_private_dir(const std::filesystem::path& path) {
    if (path.empty()) return fail("create folder: empty path");
    std::filesystem::path current;
    for (const auto& part : path) {
        current /= part;
        if (::mkdir(current.c_str(), 0700) == 0) {
            // mkdir's mode is narrowed by the umask; a folder we create is exactly 0700.
            if (::chmod(current.c_str(), 0700) != 0) {
                return fail("create folder {}: set mode: {}", current.string(), sys_error(errno));
            }
            continue;
        }
        const int err = errno;
        struct stat st {};
        if (err == EEXIST && ::stat(current.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        if (err == EEXIST) return fail("create folder {}: exists and is not a folder", current.string());
        return fail("create folder {}: {}", current.string(), sys_error(err));
    }
    return {};
}

Result<std::string> read_file(const std::filesystem::path& path, std::uint64_t max_bytes) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return fail("read {}: {}", path.string(), sys_error(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail("read {}: {}", path.string(), sys_error(errno));
    if (S_ISDIR(st.st_mode)) return fail("read {}: is a folder", path.string());
    if (st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) > max_bytes) {
        return fail("read {}: larger than {} bytes", path.string(), max_bytes);
    }
    std::string out;
    out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("read {}: {}", path.string(), sys_error(errno));
        }
        if (n == 0) break;
        // The file may grow after fstat, and special files report no size at all.
        if (out.size() + static_cast<std::size_t>(n) > max_bytes) {
            return fail("read {}: larger than {} bytes", path.string(), max_bytes);
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

}  // namespace util
