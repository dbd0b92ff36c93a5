#include "util/cross_process_hold.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "util/atomic_file.hpp"
#include "util/sys_error.hpp"

namespace util {

namespace fs = std::filesystem;

namespace {

// A lock over the whole file, of `type` (F_RDLCK, F_WRLCK or F_UNLCK).
struct flock whole_file(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return lock;
}

UniqueFd open_existing(const fs::path& path) {
    int fd;
    while ((fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW)) < 0 && errno == EINTR) {
    }
    return UniqueFd(fd);
}

// Whether `path` still names the file open as `fd`.
bool names_file(const fs::path& path, int fd) {
    struct stat named {}, opened {};
    return ::lstat(path.c_str(), &named) == 0 && ::fstat(fd, &opened) == 0 && named.st_dev == opened.st_dev &&
           named.st_ino == opened.st_ino;
}

// Removes the file open as `fd` under `path` when nobody holds it: under the exclusive lock, and
// only while the name leads to that file (a cleaner before this one may have removed it, and a
// holder made a new one since). Closing `fd` afterwards drops the lock.
void remove_if_unheld(const UniqueFd& fd, const fs::path& path) {
    struct flock lock = whole_file(F_WRLCK);
    if (::fcntl(fd.get(), F_OFD_SETLK, &lock) == 0 && names_file(path, fd.get())) ::unlink(path.c_str());
}

}  // namespace

Result<CrossProcessHold> CrossProcessHold::take(const fs::path& folder, std::string_view name) {
    QRV_TRY(create_private_dir(folder));
    CrossProcessHold hold;
    hold.path_ = folder / name;
    for (;;) {
        int fd;
        constexpr int kFlags = O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW;
        while ((fd = ::open(hold.path_.c_str(), kFlags, 0600)) < 0 && errno == EINTR) {
        }
        if (fd < 0) return fail("open {}: {}", hold.path_.string(), sys_error(errno));
        UniqueFd file(fd);
        struct flock lock = whole_file(F_RDLCK);
        int rc;
        while ((rc = ::fcntl(file.get(), F_OFD_SETLKW, &lock)) != 0 && errno == EINTR) {
        }
        if (rc != 0) return fail("lock {}: {}", hold.path_.string(), sys_error(errno));
        // The file was removed while this waited for the lock: the name now leads elsewhere.
        if (!names_file(hold.path_, file.get())) continue;
        hold.fd_ = std::move(file);
        return hold;
    }
}

CrossProcessHold& CrossProcessHold::operator=(CrossProcessHold&& o) noexcept {
    if (this != &o) {
        release();
        fd_ = std::move(o.fd_);
        path_ = std::move(o.path_);
    }
    return *this;
}

void CrossProcessHold::release() {
    if (!fd_) return;
    // The last hold removes the file: the shared lock becomes the exclusive one only when no
    // other hold lives.
    remove_if_unheld(fd_, path_);
    fd_.reset();
}

bool cross_process_hold_taken(const fs::path& folder, std::string_view name) {
    const fs::path path = folder / name;
    const UniqueFd fd = open_existing(path);
    if (!fd) return false;
    struct flock lock = whole_file(F_WRLCK);
    if (::fcntl(fd.get(), F_OFD_GETLK, &lock) != 0) return false;
    if (lock.l_type != F_UNLCK) return true;
    // Left by a holder that was killed.
    remove_if_unheld(fd, path);
    return false;
}

Status wait_until_unheld(const fs::path& folder, std::string_view name) {
    const fs::path path = folder / name;
    const UniqueFd fd = open_existing(path);
    if (!fd) return {};
    // A waiting request keeps no holder out, so this ends only once no hold is left on the file.
    // The last holder to let go removes the file itself; a killed one leaves it, and it goes here.
    struct flock lock = whole_file(F_WRLCK);
    int rc;
    while ((rc = ::fcntl(fd.get(), F_OFD_SETLKW, &lock)) != 0 && errno == EINTR) {
    }
    if (rc != 0) return fail("wait for {}: {}", path.string(), sys_error(errno));
    if (names_file(path, fd.get())) ::unlink(path.c_str());
    return {};
}

}  // namespace util
