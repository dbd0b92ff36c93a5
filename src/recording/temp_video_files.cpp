/*
 * Keeps one process-wide table, guarded by a mutex, of the temporary video files that may be
 * deleted and of the holds on them. Registering a path records it and takes a shared file lock.
 * Taking it either leaves the deletion to the caller or, while a TempVideoHold exists, postpones
 * it until the last hold is released.
 */
#include "recording/temp_video_files.hpp"

#include <map>
#include <mutex>
#include <set>
#include <system_error>

#include "recording/recording_leftovers.hpp"

namespace recording {

namespace {

struct Registry {
    std::mutex mutex;
    std::set<std::filesystem::path> paths;
    // An entry exists only while its count is above zero, so finding the key is enough to know the
    // file is held.
    std::map<std::filesystem::path, int> holds;
    std::set<std::filesystem::path> delete_on_release;  // taken while held
    std::map<std::filesystem::path, FileInUse> in_use;  // keeps other processes' sweeps off
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

void register_temp_video_file(const std::filesystem::path& path) {
    Registry& r = registry();
    const std::filesystem::path key = path.lexically_normal();
    std::lock_guard lock(r.mutex);
    r.paths.insert(key);
    r.in_use.insert_or_assign(key, FileInUse(key));
}

bool take_temp_video_file(const std::filesystem::path& path) {
    Registry& r = registry();
    const std::filesystem::path key = path.lexically_normal();
    std::lock_guard lock(r.mutex);
    if (r.paths.erase(key) == 0) return false;
    if (r.holds.contains(key)) {
        r.delete_on_release.insert(key);
        return false;
    }
    // Ends this process's shared lock; the file stays on disk for the caller to delete.
    r.in_use.erase(key);
    return true;
}

TempVideoHold::TempVideoHold(std::filesystem::path path) : path_(path.lexically_normal()) {
    if (path_.empty()) return;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    ++r.holds[path_];
}

TempVideoHold::~TempVideoHold() { release(); }

TempVideoHold& TempVideoHold::operator=(TempVideoHold&& o) noexcept {
    if (this != &o) {
        release();
        path_ = std::move(o.path_);
        o.path_.clear();
    }
    return *this;
}

void TempVideoHold::release() {
    if (path_.empty()) return;
    Registry& r = registry();
    bool remove = false;
    {
        std::lock_guard lock(r.mutex);
        auto it = r.holds.find(path_);
        // Two holds on one path count 2, 1, 0, so only the second release reaches the postponed
        // deletion.
        if (it != r.holds.end() && --it->second == 0) {
            r.holds.erase(it);
            remove = r.delete_on_release.erase(path_) != 0;
            if (remove) r.in_use.erase(path_);
        }
    }
    // Runs after the mutex is freed, so disk work does not block other registry users.
    if (remove) {
        std::error_code ec;
        std::filesystem::remove(path_, ec);  // a failure to delete is ignored
    }
    path_.clear();
}

}  // namespace recording
