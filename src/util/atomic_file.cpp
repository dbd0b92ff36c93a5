#include "util/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

#include <fmt/format.h>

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

namespace {

std::atomic<std::uint64_t> g_temp_counter{0};

// "<name>.<pid>.<counter>.tmp": unique among the writers of this process and of others.
std::filesystem::path temporary_name(const std::filesystem::path& path) {
    std::filesystem::path tmp = path;
    tmp += fmt::format(".{}.{}.tmp", static_cast<long>(::getpid()), g_temp_counter.fetch_add(1));
    return tmp;
}

// The process id inside a temporary name made by temporary_name() for `target_name`.
std::optional<pid_t> temporary_owner(std::string_view name, std::string_view target_name) {
    if (!name.starts_with(target_name) || !name.ends_with(".tmp")) return std::nullopt;
    name.remove_prefix(target_name.size());
    name.remove_suffix(4);
    if (!name.starts_with('.')) return std::nullopt;
    name.remove_prefix(1);
    const size_t dot = name.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return std::nullopt;
    long pid = 0;
    auto [end, ec] = std::from_chars(name.data(), name.data() + dot, pid);
    if (ec != std::errc() || end != name.data() + dot || pid <= 0) return std::nullopt;
    std::uint64_t counter = 0;
    auto [cend, cec] = std::from_chars(name.data() + dot + 1, name.data() + name.size(), counter);
    if (cec != std::errc() || cend != name.data() + name.size()) return std::nullopt;
    return static_cast<pid_t>(pid);
}

// A fill of the temporary file with `bytes`, which outlive it.
std::function<Status(int fd)> bytes_writer(std::string_view bytes) {
    return [bytes](int fd) -> Status {
        if (!write_all(fd, bytes)) return fail("write: {}", sys_error(errno));
        return {};
    };
}

// How the written temporary takes the target's name.
enum class Place : std::uint8_t {
    Replace,  // rename: over any file of the name
    OnlyNew,  // link: only where no file has the name
};

// The write of write_file_atomic_with, placed as `place` says: false when OnlyNew found a file
// under the name (the temporary is then removed and the file left as it is).
Result<bool> write_through_temporary(const std::filesystem::path& path, const std::function<Status(int fd)>& fill,
                                     mode_t mode, FileSync sync, Place place) {
    // A fresh name each time, created exclusively and never through a link: whatever lies
    // beside the target (a FIFO, a symlink, a crashed writer's leftover) is not opened.
    std::filesystem::path tmp;
    UniqueFd fd;
    for (int attempt = 0; attempt < 16 && !fd; ++attempt) {
        tmp = temporary_name(path);
        fd = UniqueFd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (!fd && errno != EEXIST) break;
    }
    if (!fd) return fail("write {}: create {}: {}", path.string(), tmp.string(), sys_error(errno));

    auto abandon = [&](const char* step, int err) -> Result<bool> {
        fd.reset();
        ::unlink(tmp.c_str());
        return fail("write {}: {}: {}", path.string(), step, sys_error(err));
    };
    // O_CREAT's mode is narrowed by the umask.
    if (::fchmod(fd.get(), mode) != 0) return abandon("set mode", errno);
    if (auto filled = fill(fd.get()); !filled) {
        fd.reset();
        ::unlink(tmp.c_str());
        return fail("write {}: {}", path.string(), filled.error());
    }
    if (sync == FileSync::Durable && ::fsync(fd.get()) != 0) return abandon("fsync", errno);
    if (::close(fd.release()) != 0) return abandon("close", errno);
    if (place == Place::Replace) {
        if (::rename(tmp.c_str(), path.c_str()) != 0) return abandon("rename", errno);
    } else {
        // Unlike a rename, a link never replaces a file of the name.
        if (::link(tmp.c_str(), path.c_str()) != 0) {
            const int err = errno;
            if (err != EEXIST) return abandon("link", err);
            ::unlink(tmp.c_str());
            return false;
        }
        ::unlink(tmp.c_str());
    }
    if (sync == FileSync::Durable) sync_parent_dir(path);
    return true;
}

}  // namespace

Status write_file_atomic_with(const std::filesystem::path& path, const std::function<Status(int fd)>& fill,
                              mode_t mode, FileSync sync) {
    QRV_TRY(write_through_temporary(path, fill, mode, sync, Place::Replace));
    return {};
}

Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
    return write_file_atomic_with(path, bytes_writer(bytes), mode);
}

Result<bool> write_new_file_atomic(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
    return write_through_temporary(path, bytes_writer(bytes), mode, FileSync::Durable, Place::OnlyNew);
}

std::size_t remove_stale_temporaries(const std::filesystem::path& path) {
    std::filesystem::path dir = path.parent_path();
    if (dir.empty()) dir = ".";
    const std::string target = path.filename().string();
    std::size_t removed = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const auto owner = temporary_owner(name, target);
        if (!owner) continue;
        // A writer that still runs may be about to rename its file.
        if (::kill(*owner, 0) == 0 || errno != ESRCH) continue;
        if (::unlink(it->path().c_str()) == 0) ++removed;
    }
    return removed;
}

Status create_private_dir(const std::filesystem::path& path) {
    if (path.empty()) return fail("create folder: empty path");
    // Nearly every call prepares a folder that is already there (an outbox, at every item a
    // drain sends): a look at it answers. Otherwise the missing folders are found from it upwards
    // and made downwards, each one mkdir.
    std::vector<std::filesystem::path> missing;
    for (std::filesystem::path at = path.has_filename() ? path : path.parent_path();; at = at.parent_path()) {
        struct stat st {};
        if (::stat(at.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return fail("create folder {}: exists and is not a folder", at.string());
            break;
        }
        if (errno != ENOENT) return fail("create folder {}: {}", at.string(), sys_error(errno));
        missing.push_back(at);
        if (!at.has_relative_path() || !at.has_parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        const std::filesystem::path& current = *it;
        if (::mkdir(current.c_str(), 0700) == 0) {
            // mkdir's mode is narrowed by the umask; a folder we create is exactly 0700.
            if (::chmod(current.c_str(), 0700) != 0) {
                return fail("create folder {}: set mode: {}", current.string(), sys_error(errno));
            }
            continue;
        }
        const int err = errno;
        struct stat st {};
        // Made meanwhile by another writer.
        if (err == EEXIST && ::stat(current.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        if (err == EEXIST) return fail("create folder {}: exists and is not a folder", current.string());
        return fail("create folder {}: {}", current.string(), sys_error(err));
    }
    return {};
}

namespace {

// Opens a regular file for reading, with its size as it stands now. O_NONBLOCK: opening a FIFO
// (or a device) must not wait for a writer; only a regular file is read.
Result<std::pair<UniqueFd, std::uint64_t>> open_for_reading(const std::filesystem::path& path,
                                                            std::uint64_t max_bytes) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return fail("read {}: {}", path.string(), sys_error(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail("read {}: {}", path.string(), sys_error(errno));
    if (S_ISDIR(st.st_mode)) return fail("read {}: is a folder", path.string());
    if (!S_ISREG(st.st_mode)) return fail("read {}: not a regular file", path.string());
    const auto size = static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0));
    if (size > max_bytes) return fail("read {}: larger than {} bytes", path.string(), max_bytes);
    return std::pair{std::move(fd), size};
}

Status read_pieces(int fd, const std::filesystem::path& path, std::uint64_t max_bytes,
                   const std::function<Status(std::string_view)>& take) {
    char buf[65536];
    std::uint64_t total = 0;
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("read {}: {}", path.string(), sys_error(errno));
        }
        if (n == 0) return {};
        // The file may grow after fstat, and special files report no size at all.
        total += static_cast<std::uint64_t>(n);
        if (total > max_bytes) return fail("read {}: larger than {} bytes", path.string(), max_bytes);
        QRV_TRY(take(std::string_view(buf, static_cast<std::size_t>(n))));
    }
}

}  // namespace

Result<std::string> read_file(const std::filesystem::path& path, std::uint64_t max_bytes) {
    auto [fd, size] = QRV_TRY(open_for_reading(path, max_bytes));
    std::string out;
    out.reserve(static_cast<std::size_t>(size));
    QRV_TRY(read_pieces(fd.get(), path, max_bytes, [&out](std::string_view piece) -> Status {
        out.append(piece);
        return {};
    }));
    return out;
}

Status read_file_pieces(const std::filesystem::path& path, std::uint64_t max_bytes,
                        const std::function<Status(std::string_view)>& take) {
    const UniqueFd fd = QRV_TRY(open_for_reading(path, max_bytes)).first;
    return read_pieces(fd.get(), path, max_bytes, take);
}

}  // namespace util
