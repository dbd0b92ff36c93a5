#include <signal.h>

#include <cerrno>
#include <charconv>
#include <unordered_set>
#include <vector>

#include "cases/media/cache.hpp"

namespace cases::media_cache {

namespace fs = std::filesystem;

namespace {

// Sets the local-only mark of the entries of these cases to `local_only` where it differs,
// rewriting their meta files, in one pass over the index; how many changed.
uint32_t set_cases_local_only(std::span<const std::pair<std::string, std::string>> cases, bool local_only) {
    std::unordered_set<std::string_view> client_ids;
    std::unordered_set<std::string_view> server_ids;
    for (const auto& [client, server] : cases) {
        if (!client.empty()) client_ids.insert(client);
        if (!server.empty()) server_ids.insert(server);
    }
    if (client_ids.empty() && server_ids.empty()) return 0;
    auto index = lock_index();
    if (!index) return 0;
    auto matches = [](std::optional<std::string_view> field, const std::unordered_set<std::string_view>& ids) {
        return field && ids.contains(*field);
    };
    auto of_cases = [&](const CacheEntry& e) {
        return matches(e.case_client_uuid(), client_ids) || matches(e.case_external_id(), server_ids);
    };
    // What other windows filed or marked since this index was read counts: the window that drains
    // may have cached a picture of one of these cases a moment ago.
    follow_other_windows(**index, of_cases);
    std::vector<std::string> ids;
    for (const auto& [id, e] : (*index)->entries) {
        if (e.local_only == local_only) continue;
        if (of_cases(e)) ids.push_back(id);
    }
    for (const std::string& id : ids) {
        (void)(*index)->update(id, [local_only](CacheEntry& e) { e.local_only = local_only; });
        const CacheEntry& e = (*index)->entries.at(id);
        write_meta((*index)->meta_path(e), e.meta());
    }
    return static_cast<uint32_t>(ids.size());
}

}  // namespace

uint32_t mark_cases_local_only(std::span<const std::pair<std::string, std::string>> cases) {
    return set_cases_local_only(cases, true);
}

uint32_t unmark_cases_local_only(std::span<const std::pair<std::string, std::string>> cases) {
    return set_cases_local_only(cases, false);
}

void sweep_folder(MediaCacheIndex& index, uint64_t cap, std::chrono::seconds stray_age) {
    // File names, not paths: a path object costs several times its text.
    std::unordered_set<std::string> known;
    known.reserve(index.entries.size() * 2);
    for (const auto& [id, e] : index.entries) {
        known.insert(index.data_path(e).filename().native());
        known.insert(index.meta_path(e).filename().native());
    }
    std::vector<std::string> stray;
    std::error_code ec;
    fs::directory_iterator it(index.folder, ec);
    const auto now = fs::file_time_type::clock::now();
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code sec;
        if (!fs::is_regular_file(it->symlink_status(sec)) || sec) continue;
        if (known.contains(it->path().filename().native())) continue;
        const auto modified = fs::last_write_time(it->path(), sec);
        if (sec || modified > now) continue;
        if (now - modified >= stray_age) stray.push_back(it->path().filename().native());
    }
    for (const std::string& name : stray) {
        std::error_code rm;
        fs::remove(index.folder / name, rm);
    }
    enforce_video_cap(index, cap, std::nullopt);
}

namespace {

// The process id inside a name made by bulk_temporary, "<meta name>.<pid>.bulk.tmp".
std::optional<pid_t> bulk_temporary_owner(std::string_view name) {
    if (!name.ends_with(kBulkTemporarySuffix)) return std::nullopt;
    name.remove_suffix(kBulkTemporarySuffix.size());
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return std::nullopt;
    long pid = 0;
    auto [end, ec] = std::from_chars(name.data() + dot + 1, name.data() + name.size(), pid);
    if (ec != std::errc() || end != name.data() + name.size() || pid <= 0) return std::nullopt;
    return static_cast<pid_t>(pid);
}

}  // namespace

size_t remove_dead_bulk_temporaries(const fs::path& folder) {
    size_t removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto owner = bulk_temporary_owner(it->path().filename().native());
        if (!owner) continue;
        // A writer that still runs may be about to rename its file.
        if (::kill(*owner, 0) == 0 || errno != ESRCH) continue;
        std::error_code rm;
        if (!fs::is_regular_file(it->symlink_status(rm)) || rm) continue;
        if (fs::remove(it->path(), rm)) ++removed;
    }
    return removed;
}

}  // namespace cases::media_cache
