// New files without a name until complete: O_TMPFILE, linkat and renameat2.

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/pending_file.hpp"
#include "util/sys_error.hpp"

namespace platform {
namespace {

// Whether `name` in the folder is the file open at `fd` itself (a symlink there is not).
bool holds(int dir, const char* name, int fd) {
    struct stat named {};
    struct stat opened {};
    return ::fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &opened) == 0 &&
           named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

// Gives the unnamed file at `fd` a name: through its /proc link, which needs no privilege, else
// through the descriptor itself where /proc is missing.
int link_unnamed(int fd, int dir, const char* name) {
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, proc.c_str(), dir, name, AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno != ENOENT) return -1;
    return ::linkat(fd, "", dir, name, AT_EMPTY_PATH);
}

// Errors of O_TMPFILE on a filesystem (or kernel) that has no unnamed files.
bool no_unnamed_files(int err) { return err == EOPNOTSUPP || err == EISDIR || err == EINVAL; }

// Errors of renameat2 on a filesystem (or kernel) without the flag asked for.
bool no_rename_flag(int err) { return err == EINVAL || err == ENOSYS; }

}  // namespace

util::Result<PendingFile> PendingFile::create(const std::filesystem::path& target, bool unnamed) {
    PendingFile f;
    f.name_ = target.filename().string();
    if (f.name_.empty() || f.name_ == "." || f.name_ == "..") return util::fail("not a file name: {}", target.string());
    f.staging_ = f.name_ + ".part";
    f.folder_ = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    // Every name below is taken in this folder, whatever later happens to its path.
    f.dir_ = util::UniqueFd(::open(f.folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!f.dir_) return util::fail("{}", util::sys_error(errno));
    if (unnamed) {
        f.fd_ = util::UniqueFd(::openat(f.dir_.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        if (!f.fd_ && !no_unnamed_files(errno)) return util::fail("{}", util::sys_error(errno));
        f.unnamed_ = f.fd_.valid();
    }
    if (!f.fd_) {
        // A file already at the staging name (a leftover, or one planted to read what is
        // written) is removed, never written through; if it cannot be, the create fails.
        if (::unlinkat(f.dir_.get(), f.staging_.c_str(), 0) != 0 && errno != ENOENT) {
            return util::fail("{}", util::sys_error(errno));
        }
        f.fd_ = util::UniqueFd(::openat(f.dir_.get(), f.staging_.c_str(),
                                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!f.fd_) return util::fail("{}", util::sys_error(errno));
    }
    // Exactly owner-only, whatever the umask.
    if (::fchmod(f.fd_.get(), 0600) != 0) return util::fail("{}", util::sys_error(errno));
    return f;
}

PendingFile::~PendingFile() {
    if (!fd_ || unnamed_ || published_) return;
    if (holds(dir_.get(), staging_.c_str(), fd_.get())) (void)::unlinkat(dir_.get(), staging_.c_str(), 0);
}

util::Status PendingFile::publish(const Staged& staged) {
    const int dir = dir_.get();
    const char* part = staging_.c_str();
    const char* name = name_.c_str();
    if (unnamed_) {
        if (::unlinkat(dir, part, 0) != 0 && errno != ENOENT) return util::fail("{}", util::sys_error(errno));
        if (link_unnamed(fd_.get(), dir, part) != 0) return util::fail("{}", util::sys_error(errno));
        unnamed_ = false;
    }
    if (staged) staged(folder_ / staging_);

    // Swapped with the file at the target, so that it can be put back; moved when there is none.
    enum class Step { Swapped, Moved, Replaced } step = Step::Swapped;
    int r = ::renameat2(dir, part, dir, name, RENAME_EXCHANGE);
    if (r != 0 && errno == ENOENT) {
        step = Step::Moved;
        r = ::renameat2(dir, part, dir, name, RENAME_NOREPLACE);
    }
    if (r != 0 && no_rename_flag(errno)) {
        step = Step::Replaced;
        r = ::renameat(dir, part, dir, name);
    }
    if (r != 0) return util::fail("{}", util::sys_error(errno));

    if (!holds(dir, name, fd_.get())) {
        // Someone else's file had taken the staging name: it goes back there.
        if (step == Step::Swapped) (void)::renameat2(dir, part, dir, name, RENAME_EXCHANGE);
        if (step == Step::Moved) (void)::renameat2(dir, name, dir, part, RENAME_NOREPLACE);
        return util::fail("the target holds another file than the one written");
    }
    if (step == Step::Swapped && ::unlinkat(dir, part, 0) != 0 && errno != ENOENT) {
        // The file swapped out cannot be removed (a folder, say): the target is left as it was.
        const int err = errno;
        (void)::renameat2(dir, part, dir, name, RENAME_EXCHANGE);
        return util::fail("{}", util::sys_error(err));
    }
    published_ = true;
    // The new name reaches the disk; a folder that cannot be opened for reading is left unsynced.
    util::UniqueFd sync(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (sync) (void)::fsync(sync.get());
    return {};
}

}  // namespace platform
