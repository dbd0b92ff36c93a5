#include <set>
#include <vector>

#include "cases/media/cache.hpp"

namespace cases::media_cache {

namespace fs = std::filesystem;

uint32_t mark_case_local_only(std::string_view case_client_uuid, std::string_view case_external_id) {
    auto index = lock_index();
    if (!index) return 0;
    auto matches = [](const std::optional<std::string>& field, std::string_view id) {
        return !id.empty() && field && *field == id;
    };
    uint32_t marked = 0;
    for (auto& [id, e] : (*index)->entries) {
        if (e.meta.local_only) continue;
        if (!matches(e.meta.case_client_uuid, case_client_uuid) && !matches(e.meta.case_external_id, case_external_id)) {
            continue;
        }
        e.meta.local_only = true;
        write_meta(e.meta_path, e.meta);
        ++marked;
    }
    return marked;
}

void sweep_folder(MediaCacheIndex& index, uint64_t cap, std::chrono::seconds stray_age) {
    std::set<fs::path> known;
    for (const auto& [id, e] : index.entries) {
        known.insert(e.data_path);
        known.insert(e.meta_path);
    }
    std::vector<fs::path> stray;
    std::error_code ec;
    fs::directory_iterator it(index.folder, ec);
    const auto now = fs::file_time_type::clock::now();
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code sec;
        if (!fs::is_regular_file(it->symlink_status(sec)) || sec) continue;
        if (known.contains(it->path())) continue;
        const auto modified = fs::last_write_time(it->path(), sec);
        if (sec || modified > now) continue;
        if (now - modified >= stray_age) stray.push_back(it->path());
    }
    for (const fs::path& p : stray) {
        std::error_code rm;
        fs::remove(p, rm);
    }
    enforce_video_cap(index, cap, std::nullopt);
}

}  // namespace cases::media_cache
