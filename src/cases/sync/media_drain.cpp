#include "cases/sync/media_drain.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <unordered_set>
#include <vector>

#include "cases/api/failure_marker.hpp"
#include "cases/api/media_upload.hpp"
#include "cases/api/request.hpp"
#include "cases/cloud_env.hpp"
#include "cases/config_folder.hpp"
#include "cases/media/cache.hpp"
#include "cases/media/multipart_upload.hpp"
#include "cases/media/outbox_index.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/case_reach.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/drain_retry.hpp"
#include "cases/sync/media_hold.hpp"
#include "cases/sync/media_send_queue.hpp"
#include "cases/sync/outbox_files.hpp"
#include "cases/sync/sync_counts.hpp"
#include "cases/sync/wipe_takes.hpp"
#include "settings/store.hpp"
#include "settings/store_operations.hpp"
#include "util/atomic_file.hpp"
#include "util/background_job.hpp"
#include "util/logging.hpp"
#include "util/sys_error.hpp"

namespace cases::sync {
namespace {

namespace fs = std::filesystem;
using K = api::MediaUploadOutcome::Kind;

uint64_t now_seconds() {
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return s < 0 ? 0 : static_cast<uint64_t>(s);
}

std::string trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return std::string(s);
}

// An unsigned decimal number, a leading '+' allowed.
std::optional<uint64_t> parse_decimal(std::string_view s, uint64_t max) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        const uint64_t d = static_cast<uint64_t>(c - '0');
        if (v > (max - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

// The end of a pass that got past the single-flight gate; runs before the gate is left.
struct PassEnd {
    ~PassEnd() {
        SyncCounts& c = sync_counts();
        c.media_upload_bytes_sent.store(0);
        c.media_upload_bytes_total.store(0);
        c.media_drain_running.store(false);
    }
};

// An item that can never reach the cloud leaves the outbox into the media cache as a local-only
// copy, so that nothing counts as waiting for it and the user keeps it. One that cannot be copied
// now stays for a later pass.
void keep_here(const media_outbox::MediaOutboxItem& item, std::string_view case_external_id, std::string_view why) {
    if (keep_media_local(item, case_external_id)) {
        util::logger("cases::sync").info("media drain: {} of case {} kept on this computer only: {}",
                                         item.meta.media_client_uuid, item.meta.case_client_uuid, why);
    } else {
        util::logger("cases::sync").warn("media drain: {} of case {} could not be kept on this computer ({}); it stays queued",
                                         item.meta.media_client_uuid, item.meta.case_client_uuid, why);
    }
}

// The items of those of `cases` that can no longer reach the cloud (case_reach.hpp) leave the
// outbox and stay here.
void keep_items_of_cases_that_cannot_go(const fs::path& folder, const std::unordered_set<std::string>& cases) {
    if (cases.empty()) return;
    const std::optional<CaseReach> reach = case_reach(cases);
    if (!reach) return;  // not known: every case may still go
    std::vector<std::string> stuck;
    for (const std::string& c : cases) {
        if (!reach->can_reach_cloud(c)) stuck.push_back(c);
    }
    if (stuck.empty()) return;
    for (const auto& listed : media_outbox::index::items_of(folder, stuck)) {
        auto read = media_outbox::try_read_meta_file(listed.meta_path);
        if (!read || !*read) continue;  // gone meanwhile, or read by a later pass
        keep_here(**read, "", "its case can no longer reach the cloud");
    }
}

// An uploaded item goes into the media cache as a copy of the cloud copy it was sent to only
// while its case still has that copy. A wipe takes a case (forgets it in the delivered-cases
// map and marks its cached media local-only) without waiting for the case's media, and deletes
// the copy they went to; under the hold on its takes (wipe_takes.hpp), the two never meet
// halfway: an item filed before the wipe takes its case is marked by the wipe, and one filed
// after finds its case forgotten and stays here as a local-only copy, under the server id it
// went to, as the wipe marks the media it finds. The hold is short: no request of another lane
// (a deletion under way) holds a filing back.
void file_uploaded(const media_outbox::MediaOutboxItem& item, const std::string& server_id) {
    const auto takes = hold_wipe_takes();
    if (delivered_external_id(item.meta.case_client_uuid) == server_id) {
        cache_uploaded_media(item, server_id);
        return;
    }
    keep_here(item, server_id, "its case's cloud copy was taken while it uploaded");
}

// Why the pass stops after an item.
enum class Next : uint8_t { Continue, EndPass };

Next act(const media_outbox::MediaOutboxItem& item, const std::string& server_id, const api::MediaUploadOutcome& o) {
    MediaNotices& n = media_notices();
    switch (o.kind) {
        case K::Uploaded:
            file_uploaded(item, server_id);
            n.remaining.store(static_cast<uint32_t>(std::min<size_t>(media_outbox::pending_count(), UINT32_MAX)));
            n.uploaded.store(true);
            api::clear_cloud_failure();
            return Next::Continue;
        case K::Transient: mark_media_offline(); return Next::EndPass;
        case K::RateLimited:
            write_media_backoff();
            note_cloud_away(std::chrono::seconds(kMediaBackoffSeconds));
            return Next::EndPass;
        case K::Rejected: n.failed.store(true); return Next::Continue;
        case K::NotFound: {
            // The cloud no longer has the case (deleted there) and no newer upload of it waits: the
            // item can never go, and stays here. A case that can no longer reach the cloud from
            // here (a wipe took it while the item went) keeps it at once: in local-only storage
            // no later pass may come to move it, and it would be counted as waiting meanwhile.
            const std::string& c = item.meta.case_client_uuid;
            if (has_queued_case(c)) return Next::Continue;
            const std::optional<CaseReach> reach = case_reach({c});
            if (reach && !reach->can_reach_cloud(c)) {
                keep_here(item, server_id, "its case can no longer reach the cloud");
            } else if (record_media_strike(item.data_path) >= 2) {
                keep_here(item, server_id, "the cloud no longer has its case");
            }
            return Next::Continue;
        }
        case K::QuotaExceeded:
            (void)keep_media_local(item, server_id);
            n.quota.store(true);
            return Next::Continue;
    }
    return Next::Continue;
}

// The items of the cases that can no longer reach the cloud leave the outbox and stay here.
void keep_items_that_cannot_go(const fs::path& folder, const std::unordered_set<std::string>& waiting,
                               const MediaSendQueue& queue) {
    // The cases with media waiting and not delivered when the pass began (case_reach.hpp).
    std::unordered_set<std::string> candidates;
    for (const std::string& c : waiting) {
        if (!queue.server_id(c)) candidates.insert(c);
    }
    keep_items_of_cases_that_cannot_go(folder, candidates);
}

// An item whose files could not be read now stays for a later pass.
void keep_unread(std::string_view what, std::string_view why) {
    util::logger("cases::sync").warn("media drain: {} kept for a later pass: {}", what, why);
}

// An item that can never be sent (its data file is gone, cut short or does not open) leaves the
// outbox, so that nothing counts as waiting for it.
void drop(const media_outbox::MediaOutboxItem& item, std::string_view why) {
    util::logger("cases::sync").warn("media drain: {} dropped: {}", item.meta.media_client_uuid, why);
    media_outbox::remove_item(item.meta_path, item.data_path);
}

// How a pass ended: whether work it could not read waits for a later one.
enum class Unread : uint8_t { None, Waits };

Unread pass() {
    auto folder = media_outbox::dir();
    if (!folder) return Unread::None;
    // Every item another window put in is listed, also one it put in alongside a change of ours.
    const auto waiting = media_outbox::index::cases_with_media(*folder, media_outbox::index::Trust::Settled);
    // A meta file that could not be read names no case yet.
    const auto unread_metas = [&] { return media_outbox::index::has_unread(*folder) ? Unread::Waits : Unread::None; };
    if (waiting->empty()) return unread_metas();
    auto env = cloud_env();
    auto account = env->account ? env->account() : std::nullopt;
    if (!account) return Unread::None;
    // Only the items of cases the server knows, in listing order (media_send_queue.hpp).
    MediaSendQueue queue(*folder, *waiting);
    // The others wait for their case's upload, unless it can no longer come.
    if (queue.size_known() < waiting->size()) keep_items_that_cannot_go(*folder, *waiting, queue);
    if (queue.left() == 0) return unread_metas();
    // Without the key no item opens: that says nothing about the items, which all stay (and a
    // large clip is not reported as a connection failure).
    if (!data_key_loaded()) {
        util::logger("cases::sync")
            .warn("media drain: no case data key loaded; {} media item(s) kept for later", queue.left());
        return Unread::None;
    }
    bool kept = false;
    SyncCounts& counts = sync_counts();
    // The pass's requests go over one kept connection, and the storage figures each upload's
    // answer reports reach the settings file once, at the end of the pass.
    const api::KeptSession connection;
    const settings::StorageUsageBatch figures;
    while (const auto entry = queue.next()) {
        // Read now: another writer may have put a new item under the name since it was indexed.
        auto read = media_outbox::try_read_meta_file(entry->meta_path);
        if (!read) {
            keep_unread(entry->meta_path.filename().string(), read.error());
            kept = true;
            continue;
        }
        const std::optional<media_outbox::MediaOutboxItem> item = std::move(*read);
        if (!item) continue;
        // Every writer puts the data file in place before the meta file: a meta file whose data
        // file is gone waits for nothing. A data file that goes after this look fails to open
        // below, and the item is dropped there.
        struct stat data {};
        if (::lstat(item->data_path.c_str(), &data) != 0) {
            const int err = errno;
            if (err == ENOENT || err == ENOTDIR) {
                drop(*item, "its data file is gone");
            } else {
                keep_unread(item->meta.media_client_uuid, util::sys_error(err));
                kept = true;
            }
            continue;
        }
        if (!S_ISREG(data.st_mode)) continue;
        const std::string& case_id = item->meta.case_client_uuid;
        std::optional<std::string> server_id = queue.server_id(case_id);
        if (!server_id && case_id != entry->case_client_uuid) {
            const auto other = delivered_external_ids({case_id});
            if (!other.empty()) server_id = other.begin()->second;
        }
        if (!server_id) continue;
        // The case's newer payload goes first: it may list a capture the server does not know yet.
        // A save that holds the case runs the drains once it has queued that payload; one killed
        // in another window never does, and the item then gets its pass once the hold is gone.
        if (case_media_held_in_any_window(case_id)) {
            after_media_hold(case_id, [] { drain_media_outbox(); });
            continue;
        }
        if (has_queued_case(case_id)) continue;
        const auto size = static_cast<uint64_t>(data.st_size);
        counts.media_upload_bytes_total.store(size);
        counts.media_upload_bytes_sent.store(0);
        // Opened a chunk at a time inside the PUTs, a picture whole, a large clip in parts: an
        // item whose file is gone or does not open (cut short, altered) is dropped, one that
        // could not be read now stays; either way the pass goes on with the next item.
        const auto sent = item->meta.kind == kKindVideoClip && size > kMultipartThresholdBytes
                              ? api::multipart_upload_clip(*account, *server_id, item->meta, item->data_path)
                              : api::upload_media_file(*account, *server_id, item->meta, item->data_path);
        if (!sent && sent.error().kind == api::MediaFileFailure::Kind::Lost) {
            drop(*item, sent.error().message);
            continue;
        }
        if (!sent) {
            keep_unread(item->meta.media_client_uuid, sent.error().message);
            kept = true;
            continue;
        }
        queue.sent();
        // The cloud's own retry runs every drain once it is worth trying again.
        if (act(*item, *server_id, *sent) == Next::EndPass) return Unread::None;
    }
    return kept ? Unread::Waits : unread_metas();
}

}  // namespace

MediaNotices& media_notices() {
    static MediaNotices n;
    return n;
}

DrainGate& media_drain_gate() {
    static DrainGate g;
    return g;
}

bool media_backoff_active() {
    auto config = config_folder();
    if (!config) return false;
    auto text = util::read_file(*config / kMediaBackoffFile, 4096);
    if (!text) return false;
    auto until = parse_decimal(trimmed(*text), UINT64_MAX);
    return until && now_seconds() < *until;
}

void drain_media_outbox() {
    if (media_backoff_active()) return;
    GatePass gate(media_drain_gate(), "cases-media-redrain", [] { drain_media_outbox(); });
    if (!gate.owned()) return;
    sync_counts().media_drain_running.store(true);
    PassEnd end;
    // Work that could not be read now is tried again by a later pass that nothing else may start:
    // no save, wake or network change need come.
    if (pass() == Unread::Waits) {
        retry_kept_work("media", [] { drain_media_outbox(); });
    } else {
        kept_work_cleared();
    }
}

util::Status store_and_drain(const MediaMeta& meta, crypto::ByteView plaintext, bool local_only) {
    return store_and_drain_from(
        meta,
        [&plaintext](std::span<uint8_t> buf) -> util::Result<size_t> {
            const size_t n = std::min(buf.size(), plaintext.size());
            std::copy_n(plaintext.begin(), n, buf.begin());
            plaintext = plaintext.subspan(n);
            return n;
        },
        local_only);
}

util::Status store_and_drain_from(const MediaMeta& meta, const crypto::PlainSource& source, bool local_only) {
    if (local_only) {
        if (!media_cache::insert_from(meta, source)) return util::fail("local-only media store failed");
        return {};
    }
    const fs::path folder = QRV_TRY(media_outbox::dir());
    QRV_TRY(media_outbox::stage_from(folder, meta, source));
    std::thread t = util::spawn_named("cases-media-drain", [] { drain_media_outbox(); });
    if (t.joinable()) t.detach();
    return {};
}

void write_media_backoff() {
    auto config = config_folder();
    if (!config) return;
    (void)util::create_private_dir(*config);
    const std::string text = std::to_string(now_seconds() + kMediaBackoffSeconds);
    const fs::path path = *config / kMediaBackoffFile;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

void mark_media_offline() {
    media_notices().offline.store(true);
    api::mark_cloud_failure();
}

uint8_t record_media_strike(const fs::path& data_path) {
    const fs::path path = media_outbox::sibling(data_path, "strike");
    uint64_t n = 0;
    if (auto text = util::read_file(path, 4096)) n = parse_decimal(trimmed(*text), 255).value_or(0);
    n = n >= 255 ? 255 : n + 1;
    media_outbox::index::OwnChange change(path.parent_path());
    if (write_atomic(path, std::to_string(n))) change.wrote(path);
    return static_cast<uint8_t>(n);
}

namespace {
// Never destroyed: a drain on a detached thread may still move an item while the process ends.
std::function<void()>& media_moved_hook() {
    static auto* hook = new std::function<void()>;
    return *hook;
}
}  // namespace

void set_media_moved_hook_for_tests(std::function<void()> hook) { media_moved_hook() = std::move(hook); }

void cache_uploaded_media(const media_outbox::MediaOutboxItem& item, std::string_view case_external_id) {
    // The data file's move out and the removal of the rest are one change of the outbox, which
    // the outbox's index follows without listing the folder again.
    media_outbox::index::OwnChange change(item.meta_path.parent_path());
    const uint64_t cap = settings::read([](const settings::Settings& s) { return s.video_cache_cap_bytes; });
    auto index = media_cache::lock_index();
    const std::string stem = record_file_id(item.meta.media_client_uuid);
    if (index && !stem.empty()) {
        const fs::path data = (*index)->folder / (stem + "." + std::string(media_extension(item.meta.content_type)));
        const fs::path meta_path = (*index)->folder / (stem + ".json");
        std::error_code ec;
        fs::rename(item.data_path, data, ec);
        if (!ec) {
            if (media_moved_hook()) media_moved_hook()();
            const auto meta = media_cache::meta_from_media(item.meta, std::string(case_external_id), false);
            if (write_atomic(meta_path, meta.to_json())) {
                const uint64_t size = fs::file_size(data, ec);
                (*index)->put(media_cache::CacheEntry(meta, ec ? 0 : size));
                media_outbox::remove_item(item.meta_path, item.data_path);
                // Only a clip adds to the bytes the cap bounds: after a picture the cache is as far
                // under it as before, and a look at every cached item per upload is spared.
                if (item.meta.kind == kKindVideoClip) media_cache::enforce_video_cap(**index, cap, item.meta.media_client_uuid);
                return;
            }
        }
    }
    index.reset();
    media_outbox::remove_item(item.meta_path, item.data_path);
}

bool keep_media_local(const media_outbox::MediaOutboxItem& item, std::string_view case_external_id) {
    auto index = media_cache::lock_index();
    if (!index) return false;
    // An empty id names no copy in the cloud: the entry is filed as a local-only store files one.
    std::optional<std::string> external;
    if (!case_external_id.empty()) external = std::string(case_external_id);
    const auto meta = media_cache::meta_from_media(item.meta, std::move(external), true);
    auto staged = media_cache::temp_path((*index)->folder, item.meta.media_client_uuid, item.meta.content_type);
    if (!staged) return false;
    if (!util::create_private_dir((*index)->folder)) return false;
    std::error_code ec;
    fs::copy_file(item.data_path, *staged, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        fs::remove(*staged, ec);
        return false;
    }
    if (!media_cache::commit(**index, meta, *staged)) {
        fs::remove(*staged, ec);
        return false;
    }
    media_outbox::remove_item(item.meta_path, item.data_path);
    return true;
}

}  // namespace cases::sync
