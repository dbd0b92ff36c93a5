#include "recording/recording_leftovers.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace recording {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kStaging = ".tmp";

int open_for_lock(const fs::path& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW); }

// The file opened and locked with `op` without waiting; -1 when it cannot be opened or another
// process holds a lock that excludes this one.
int open_locked(const fs::path& path, int op) {
    const int fd = open_for_lock(path);
    if (fd >= 0 && ::flock(fd, op | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool is_recording_name(std::string_view name) { return is_numbered_name(name, "quorvalen-recording-", ".mp4"); }
bool is_state_name(std::string_view name) { return is_numbered_name(name, "quorvalen-state-", ".json"); }

// True when a process holds `path` (a shared lock on it); a file that cannot be opened is held
// by nobody.
bool held_by_someone(const fs::path& path) {
    const int fd = open_for_lock(path);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

}  // namespace

bool is_numbered_name(std::string_view name, std::string_view prefix, std::string_view ext) {
    if (!name.starts_with(prefix) || !name.ends_with(ext) || name.size() < prefix.size() + ext.size()) return false;
    const std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - ext.size());
    return !digits.empty() && std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; });
}

// A file a sweep holds at this moment is on its way out: no shared lock then.
FileInUse::FileInUse(const fs::path& path) : fd_(open_locked(path, LOCK_SH)) {}

FileInUse FileInUse::exclusive(const fs::path& path) {
    FileInUse out;
    out.fd_ = open_locked(path, LOCK_EX);
    return out;
}

FileInUse::~FileInUse() {
    if (fd_ >= 0) ::close(fd_);
}

FileInUse::FileInUse(FileInUse&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}

FileInUse& FileInUse::operator=(FileInUse&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
}

bool is_recording_leftover_name(const std::string& name) {
    std::string_view n = name;
    if (!n.ends_with(kStaging)) return is_recording_name(n);
    n.remove_suffix(kStaging.size());
    return is_recording_name(n) || is_state_name(n);
}

size_t remove_unused_recordings(const fs::path& dir, std::chrono::seconds min_age) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return 0;
    const auto newest = fs::file_time_type::clock::now() - min_age;
    size_t removed = 0;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::path path = it->path();
        const std::string name = path.filename().string();
        if (!is_recording_leftover_name(name)) continue;
        std::error_code entry_ec;
        if (!it->is_regular_file(entry_ec) || it->is_symlink(entry_ec)) continue;
        const auto changed = fs::last_write_time(path, entry_ec);
        if (entry_ec || changed > newest) continue;
        // A staging file belongs to its finished name: in use while that name is held.
        if (name.ends_with(kStaging) && held_by_someone(dir / name.substr(0, name.size() - kStaging.size()))) continue;
        // Deleted under an exclusive lock, so that nobody takes the file between the test and the
        // deletion.
        const int fd = open_for_lock(path);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && fs::remove(path, entry_ec)) ++removed;
        ::close(fd);
    }
    return removed;
}

}  // namespace recording
