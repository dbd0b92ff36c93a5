#include "recording/temp_video_files.hpp"

#include <mutex>
#include <set>

namespace recording {

namespace {

struct Registry {
    std::mutex mutex;
    std::set<std::filesystem::path> paths;
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

void register_temp_video_file(const std::filesystem::path& path) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.paths.insert(path.lexically_normal());
}

bool take_temp_video_file(const std::filesystem::path& path) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.paths.erase(path.lexically_normal()) != 0;
}

}  // namespace recording
