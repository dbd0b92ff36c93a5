#include "cases/media/stage_local_only.hpp"

#include <unistd.h>

#include <fmt/format.h>

#include <atomic>
#include <unordered_set>
#include <vector>

#include "cases/media/cache.hpp"
#include "cases/media/outbox.hpp"
#include "cases/sync/outbox_files.hpp"
#include "util/logging.hpp"

namespace cases::media {
namespace {

namespace fs = std::filesystem;
namespace mc = media_cache;

// Copies one cached item into the outbox folder: data through a temporary and a rename, then
// the meta file, then its old strike count is dropped. An item the outbox holds for another
// case is not written over.
util::Status stage_copy(const fs::path& folder, const media_outbox::HeldMedia& held, const mc::CacheEntry& e,
                        const fs::path& data_path, std::string_view case_client_uuid) {
    if (e.media_client_uuid().empty()) return util::fail("empty media uuid");
    const std::string stem = sync::record_file_id(e.media_client_uuid());
    const fs::path data = folder / fmt::format("{}.{}", stem, media_extension(e.content_type()));
    const fs::path meta_path = folder / fmt::format("{}.json", stem);
    MediaMeta m;
    m.media_client_uuid = std::string(e.media_client_uuid());
    m.case_client_uuid = std::string(case_client_uuid);
    m.capture_client_uuid = std::string(*e.capture_client_uuid());
    m.kind = std::string(e.kind());
    m.content_type = std::string(e.content_type());
    m.duration_ms = e.duration_ms;
    QRV_TRY(held.check(m));
    const std::string json = MediaMeta::to_json(m);

    // Named as every interrupted write of the folder is, so the start-up sweep finds it.
    static std::atomic<uint64_t> counter{0};
    const fs::path temp = folder / fmt::format("{}.{}.{}.tmp", data.filename().string(), ::getpid(), counter.fetch_add(1));
    std::error_code ec;
    fs::copy_file(data_path, temp, fs::copy_options::overwrite_existing, ec);
    if (ec) return util::fail("copy {}: {}", data_path.string(), ec.message());
    fs::rename(temp, data, ec);
    if (ec) {
        std::error_code rm;
        fs::remove(temp, rm);
        return util::fail("rename {}: {}", data.string(), ec.message());
    }
    QRV_TRY(write_atomic(meta_path, json));
    media_outbox::clear_strikes(data);
    return {};
}

}  // namespace

uint32_t LocalOnlyStager::stage(std::span<const std::string> case_client_uuids, const sync::MediaSide::MediaPicks& picks) {
    if (case_client_uuids.empty()) return 0;
    const std::unordered_set<std::string_view> cases(case_client_uuids.begin(), case_client_uuids.end());
    // The lock is taken twice in all, not across the copies: once to find the entries (each with
    // its data file's path), once to remove those that were copied.
    std::vector<std::pair<mc::CacheEntry, std::string>> entries;
    {
        auto index = mc::lock_index();
        if (!index) return 0;
        // The flag as the folder holds it now: a wipe in another window may have marked an item
        // of these cases local-only after this index read it, and one may have been filed there
        // since (mc::follow_other_windows).
        mc::follow_other_windows(**index, [&](const mc::CacheEntry& e) {
            const auto case_id = e.case_client_uuid();
            return case_id && cases.contains(*case_id);
        });
        for (const auto& [id, e] : (*index)->entries) {
            // The cloud files media under their capture; an item without one cannot be sent.
            const auto case_id = e.case_client_uuid();
            const auto capture_id = e.capture_client_uuid();
            if (!e.local_only || !case_id || !cases.contains(*case_id) || !capture_id || capture_id->empty()) {
                continue;
            }
            if (!picks.empty()) {
                const auto pick = picks.find(std::string(*case_id));
                if (pick != picks.end() && !pick->second.contains(std::string(id))) continue;
            }
            entries.emplace_back(e, (*index)->data_path(e).native());
        }
    }
    if (entries.empty()) return 0;
    if (!held_) {
        auto folder = media_outbox::dir();
        if (!folder) return 0;
        folder_ = std::move(*folder);
        held_.emplace(*folder_);
    }
    // Those copied; an entry copied but not yet removed when the process dies is copied again by
    // the next push, over the same outbox file.
    std::erase_if(entries, [&](const auto& item) {
        const auto& [e, data_path] = item;
        auto copied = stage_copy(*folder_, *held_, e, data_path, *e.case_client_uuid());
        if (!copied) util::logger("cases::media").warn("stage {} for upload: {}", e.media_client_uuid(), copied.error());
        return !copied;
    });
    if (entries.empty()) return 0;
    if (auto index = mc::lock_index()) {
        for (const auto& [e, data_path] : entries) (void)mc::remove_entry(**index, e.media_client_uuid());
    }
    return static_cast<uint32_t>(entries.size());
}

}  // namespace cases::media
