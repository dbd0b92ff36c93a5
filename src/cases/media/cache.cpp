#include "cases/media/cache.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <atomic>
#include <thread>
#include <unordered_set>
#include <vector>

#include "cases/cloud_env.hpp"
#include "cases/config_folder.hpp"
#include "cases/crypto/seal_stream.hpp"
#include "cases/media/outbox.hpp"
#include "cases/media/sealed_media.hpp"
#include "cases/sync/outbox_files.hpp"
#include "settings/store.hpp"
#include "util/atomic_file.hpp"
#include "util/background_job.hpp"
#include "util/fd_write.hpp"
#include "util/saturate.hpp"
#include "util/sys_error.hpp"
#include "util/unique_fd.hpp"

namespace cases::media_cache {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kMaxMetaBytes = 64 * 1024;
constexpr uint64_t kMaxMediaBytes = 4ull << 30;

// Never destroyed, as the view lock below: a drain on a detached thread may still move an
// uploaded item into the cache while the process exits.
std::mutex& index_mutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::optional<MediaCacheIndex>& slot() {
    static auto* s = new std::optional<MediaCacheIndex>;
    return *s;
}

// Taken for every change of the loaded index's entries (besides the index lock) and by the
// frame's reads of them (CacheView), never across file work. Never destroyed: a detached loader
// may still use it while the process exits.
std::mutex& view_mutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}
// Set when the loader found no cache folder: the frame's view then exists and is empty.
bool& view_without_folder() {
    static bool empty = false;
    return empty;
}
// What the frame's view reads without taking any lock: whether the view exists, and the loaded
// index's totals. Stored under the view lock by every change of the loaded index, so a thread
// that holds that lock and is preempted mid-change never holds up a frame.
struct PublishedTotals {
    std::atomic<bool> ready{false};
    std::atomic<uint64_t> video{0};
    std::atomic<uint64_t> other{0};
};
PublishedTotals& published_totals() {
    static auto* p = new PublishedTotals;  // never destroyed, as the view lock
    return *p;
}
// Under the view lock.
void publish_totals() {
    PublishedTotals& p = published_totals();
    const auto& s = slot();
    p.video.store(s ? s->entries.video_bytes() : 0);
    p.other.store(s ? s->entries.other_bytes() : 0);
    p.ready.store(s.has_value() || view_without_folder());
}
std::atomic<bool>& load_requested() {
    static std::atomic<bool> requested{false};
    return requested;
}

std::string_view extension_of(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

// The entry the meta file `name` of the folder records, while its data file is there.
std::optional<CacheEntry> read_entry(const fs::path& folder, const std::string& name) {
    auto text = util::read_file(folder / name, kMaxMetaBytes);
    if (!text) return std::nullopt;
    auto meta = CacheMeta::from_json(*text);
    if (!meta) return std::nullopt;
    std::string stem = name.substr(0, name.size() - 5);
    std::error_code sec;
    const auto size = fs::file_size(folder / (stem + "." + std::string(media_extension(meta->content_type))), sec);
    if (sec) return std::nullopt;
    if (stem == sync::record_file_id(meta->media_client_uuid)) stem.clear();
    return CacheEntry(*meta, size, stem);
}

// The names of the folder's meta files; empty when it cannot be listed.
std::vector<std::string> meta_names(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return out;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::string name = it->path().filename().string();
        if (name.empty() || name == "..") continue;
        if (extension_of(name) == "json") out.push_back(std::move(name));
    }
    return out;
}

MediaCacheIndex load(const fs::path& folder) {
    MediaCacheIndex index{folder, {}};
    for (const std::string& name : meta_names(folder)) {
        if (auto e = read_entry(folder, name)) index.put(std::move(*e));
    }
    index.changed = false;
    return index;
}

std::optional<fs::path> cache_folder() {
    auto config = config_folder();
    if (!config) return std::nullopt;
    return *config / kDirName;
}

uint64_t video_cap_setting() {
    return settings::read([](const settings::Settings& s) { return s.video_cache_cap_bytes; });
}

// Seals `plaintext` a chunk at a time under its temporary name in `folder`.
util::Result<fs::path> stage_plain(const fs::path& folder, const CacheMeta& meta, crypto::ByteView plaintext) {
    QRV_TRY(util::create_private_dir(folder));
    fs::path path = QRV_TRY(temp_path(folder, meta.media_client_uuid, meta.content_type));
    QRV_TRY(media::write_sealed_media(path, plaintext));
    return path;
}

// Whether the index holds that media id for a case other than `case_client_uuid`; an entry whose
// data file is gone holds it for no one.
bool held_for_other(MediaCacheIndex& index, std::string_view media_id, std::string_view case_client_uuid) {
    const CacheEntry* e = index.present(media_id);
    return e != nullptr && !e->belongs_to(case_client_uuid);
}

// Commits a staged file under the lock and applies the cap; the staged file is deleted on
// failure, and when the index holds its media id for another case.
std::optional<fs::path> commit_staged(const CacheMeta& meta, const fs::path& staged, std::optional<uint64_t> cap) {
    auto index = lock_index();
    std::optional<fs::path> data;
    if (index && !held_for_other(**index, meta.media_client_uuid, meta.case_client_uuid.value_or(""))) {
        if (auto committed = commit(**index, meta, staged)) data = *committed;
    }
    if (!data) {
        std::error_code ec;
        fs::remove(staged, ec);
        return std::nullopt;
    }
    if (cap) enforce_video_cap(**index, *cap, meta.media_client_uuid);
    return data;
}

// Seals, stages, and commits under the lock.
std::optional<fs::path> store(const CacheMeta& meta, crypto::ByteView plaintext, std::optional<uint64_t> cap) {
    auto folder = cache_folder();
    if (!folder) return std::nullopt;
    auto staged = stage_plain(*folder, meta, plaintext);
    if (!staged) return std::nullopt;
    return commit_staged(meta, *staged, cap);
}

CacheMeta downloaded_meta(std::string_view media_id, std::optional<std::string> case_client_uuid,
                          std::string_view case_external_id, std::string_view kind,
                          std::optional<uint32_t> duration_ms, crypto::ByteView head) {
    CacheMeta c;
    c.media_client_uuid = std::string(media_id);
    c.case_client_uuid = std::move(case_client_uuid);
    c.case_external_id = std::string(case_external_id);
    c.kind = std::string(kind);
    // The bytes' own type: a JPEG background stays a JPEG and keeps its extension.
    c.content_type = downloaded_content_type(kind, head);
    c.duration_ms = duration_ms;
    c.last_access_epoch_day = today_epoch_day();
    c.local_only = false;
    return c;
}

}  // namespace

CacheEntry::CacheEntry(const CacheMeta& meta, uint64_t size_, std::string_view stem)
    : duration_ms(meta.duration_ms), last_access_epoch_day(meta.last_access_epoch_day), local_only(meta.local_only), size(size_) {
    const std::optional<std::string_view> texts[kTextCount] = {
        meta.media_client_uuid, meta.case_client_uuid,  meta.case_external_id, meta.capture_client_uuid,
        meta.kind,              meta.content_type,      stem};
    size_t total = 0;
    for (const auto& t : texts) total += t ? t->size() : 0;
    texts_.reserve(total);
    for (size_t i = 0; i < kTextCount; ++i) {
        if (texts[i]) {
            texts_ += *texts[i];
            present_ |= static_cast<uint8_t>(1u << i);
        }
        ends_[i] = static_cast<uint32_t>(texts_.size());
    }
}

CacheMeta CacheEntry::meta() const {
    auto copy = [](std::optional<std::string_view> t) { return t ? std::optional<std::string>(*t) : std::nullopt; };
    CacheMeta m;
    m.media_client_uuid = std::string(media_client_uuid());
    m.case_client_uuid = copy(case_client_uuid());
    m.case_external_id = copy(case_external_id());
    m.capture_client_uuid = copy(capture_client_uuid());
    m.kind = std::string(kind());
    m.content_type = std::string(content_type());
    m.duration_ms = duration_ms;
    m.last_access_epoch_day = last_access_epoch_day;
    m.local_only = local_only;
    return m;
}

const CacheEntry& CacheEntries::at(std::string_view id) const {
    auto it = map_.find(id);
    if (it == map_.end()) throw std::out_of_range("no cache entry");
    return it->second;
}

namespace {

std::string stem_of(const CacheEntry& e) {
    return e.stem().empty() ? sync::record_file_id(e.media_client_uuid()) : std::string(e.stem());
}

}  // namespace

fs::path MediaCacheIndex::data_path(const CacheEntry& e) const {
    return folder / (stem_of(e) + "." + std::string(media_extension(e.content_type())));
}

fs::path MediaCacheIndex::meta_path(const CacheEntry& e) const { return folder / (stem_of(e) + ".json"); }

void CacheEntries::count(const CacheEntry& e, bool add) {
    uint64_t& total = e.kind() == "video_clip" ? video_bytes_ : other_bytes_;
    total = add ? total + e.size : total - std::min(total, e.size);
}

void MediaCacheIndex::put(CacheEntry e) {
    std::optional<CacheEntry> replaced;  // freed after the lock
    std::lock_guard lock(view_mutex());
    entries.count(e, true);
    auto it = entries.map_.find(e.media_client_uuid());
    if (it != entries.map_.end()) {
        entries.count(it->second, false);
        replaced = std::exchange(it->second, std::move(e));
    } else {
        std::string id(e.media_client_uuid());
        entries.map_.emplace(std::move(id), std::move(e));
    }
    if (slot() && &*slot() == this) publish_totals();
    changed = true;
}

bool MediaCacheIndex::erase(std::string_view media_id) {
    CacheEntries::Map::node_type removed;  // freed after the lock
    std::lock_guard lock(view_mutex());
    auto it = entries.map_.find(media_id);
    if (it == entries.map_.end()) return false;
    entries.count(it->second, false);
    removed = entries.map_.extract(it);
    if (slot() && &*slot() == this) publish_totals();
    changed = true;
    return true;
}

const CacheEntry* MediaCacheIndex::present(std::string_view media_id) {
    auto it = entries.find(media_id);
    if (it == entries.end()) return nullptr;
    std::error_code ec;
    if (fs::exists(data_path(it->second), ec) || ec) return &it->second;
    erase(media_id);
    return nullptr;
}

bool MediaCacheIndex::update(std::string_view media_id, const std::function<void(CacheEntry&)>& change) {
    std::lock_guard lock(view_mutex());
    auto it = entries.map_.find(media_id);
    if (it == entries.map_.end()) return false;
    CacheEntry& e = it->second;
    const uint64_t size = e.size;
    const bool local_only = e.local_only;
    entries.count(e, false);
    change(e);
    entries.count(e, true);
    if (slot() && &*slot() == this) publish_totals();
    if (e.size != size || e.local_only != local_only) changed = true;
    return true;
}

namespace {
thread_local uint64_t locks_taken = 0;
}  // namespace

uint64_t index_locks_on_this_thread() { return locks_taken; }

std::optional<LockedIndex> lock_index() {
    std::unique_lock lock(index_mutex());
    ++locks_taken;
    auto folder = cache_folder();
    if (!folder) return std::nullopt;
    // The index of the configuration folder in use: a worker may have loaded it (for the frame's
    // view) before the folder was set up for this process's user.
    if (!slot() || slot()->folder != *folder) {
        if (!util::create_private_dir(*folder)) return std::nullopt;
        MediaCacheIndex loaded = load(*folder);
        {
            std::lock_guard view_lock(view_mutex());
            slot() = std::move(loaded);
            publish_totals();
        }
        slot()->changed = true;  // the frame's view appears, or shows another folder
    }
    return LockedIndex(std::move(lock), *slot());
}

LockedIndex::~LockedIndex() {
    if (!lock_.owns_lock() || !index_->changed) return;
    index_->changed = false;
    lock_.unlock();
    util::request_repaint();
}

bool CacheView::contains(std::string_view media_id) const {
    std::lock_guard lock(view_mutex());
    return slot() && slot()->entries.contains(media_id);
}

void CacheView::visit(const std::function<void(std::string_view media_id, const Item&)>& visit) const {
    std::lock_guard lock(view_mutex());
    if (!slot()) return;
    for (const auto& [id, e] : slot()->entries) visit(id, Item{e.kind(), e.size, e.local_only});
}

CacheView::Totals CacheView::totals() const {
    const PublishedTotals& p = published_totals();
    return {p.video.load(), p.other.load()};
}

std::shared_ptr<const CacheView> published_view() {
    // One view for the process's life: it reads whichever index is loaded.
    static const auto* view = new std::shared_ptr<const CacheView>(std::make_shared<const CacheView>());
    if (published_totals().ready.load()) return *view;
    if (!load_requested().exchange(true)) {
        std::thread t = util::spawn_named("cases-media-cache-load", [] {
            if (lock_index()) return;  // loaded; the release asked for a repaint
            // No cache folder: nothing is cached, which is what the view then says.
            {
                std::lock_guard lock(index_mutex());
                std::lock_guard view_lock(view_mutex());
                if (slot()) return;
                view_without_folder() = true;
                publish_totals();
            }
            util::request_repaint();
        });
        if (t.joinable()) t.detach();
    }
    return nullptr;
}

void reset_index_for_tests() {
    std::lock_guard lock(index_mutex());
    {
        std::lock_guard view_lock(view_mutex());
        slot().reset();
        view_without_folder() = false;
        publish_totals();
    }
    load_requested().store(false);
    media_outbox::reset_pending_view_for_tests();
}

bool insert(const MediaMeta& meta, crypto::ByteView plaintext) {
    return store(meta_from_media(meta, std::nullopt, true), plaintext, std::nullopt).has_value();
}

bool insert_from(const MediaMeta& meta, const crypto::PlainSource& source) {
    const CacheMeta c = meta_from_media(meta, std::nullopt, true);
    auto folder = cache_folder();
    if (!folder || !util::create_private_dir(*folder)) return false;
    auto path = temp_path(*folder, c.media_client_uuid, c.content_type);
    if (!path || !media::write_sealed_media(*path, source)) return false;
    return commit_staged(c, *path, std::nullopt).has_value();
}

std::string downloaded_content_type(std::string_view kind, crypto::ByteView b) {
    if (kind == kKindVideoClip) return "video/mp4";
    static constexpr uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (b.size() >= sizeof kPng && std::equal(std::begin(kPng), std::end(kPng), b.begin())) return "image/png";
    if (b.size() >= 3 && b[0] == 0xff && b[1] == 0xd8 && b[2] == 0xff) return "image/jpeg";
    return "application/octet-stream";
}

std::optional<fs::path> store_download(std::string_view media_id, std::optional<std::string> case_client_uuid,
                                       std::string_view case_external_id, std::string_view kind,
                                       std::optional<uint32_t> duration_ms, crypto::ByteView plaintext) {
    return store(downloaded_meta(media_id, std::move(case_client_uuid), case_external_id, kind, duration_ms, plaintext),
                 plaintext, video_cap_setting());
}

util::Result<fs::path> download_stage_path(std::string_view media_id, std::string_view case_client_uuid) {
    auto index = lock_index();
    if (!index) return util::fail("no cache folder");
    if (held_for_other(**index, media_id, case_client_uuid)) {
        return util::fail("media {} belongs to another case", media_id);
    }
    QRV_TRY(util::create_private_dir((*index)->folder));
    return temp_path((*index)->folder, media_id, "application/octet-stream");
}

std::optional<fs::path> commit_download(std::string_view media_id, std::optional<std::string> case_client_uuid,
                                        std::string_view case_external_id, std::string_view kind,
                                        std::optional<uint32_t> duration_ms, crypto::ByteView head,
                                        const fs::path& staged) {
    return commit_staged(downloaded_meta(media_id, std::move(case_client_uuid), case_external_id, kind, duration_ms, head),
                         staged, video_cap_setting());
}

util::Result<fs::path> temp_path(const fs::path& folder, std::string_view media_id, std::string_view content_type) {
    if (media_id.empty()) return util::fail("empty media uuid");
    const std::string stem = sync::record_file_id(media_id);
    return folder / fmt::format(".tmp-{}-{}.{}", ::getpid(), stem, media_extension(content_type));
}

util::Result<fs::path> stage_temp(const fs::path& folder, std::string_view media_id, const CacheMeta& meta,
                                  std::string_view sealed) {
    QRV_TRY(util::create_private_dir(folder));
    fs::path path = QRV_TRY(temp_path(folder, media_id, meta.content_type));
    QRV_TRY(util::write_file_atomic(path, sealed, 0600));
    return path;
}

util::Result<fs::path> stage_sealed(const CacheMeta& meta, crypto::ByteView plaintext) {
    auto folder = cache_folder();
    if (!folder) return util::fail("no config dir");
    return stage_plain(*folder, meta, plaintext);
}

util::Result<fs::path> commit(MediaCacheIndex& index, const CacheMeta& meta, const fs::path& staged) {
    if (meta.media_client_uuid.empty()) return util::fail("empty media uuid");
    const std::string stem = sync::record_file_id(meta.media_client_uuid);
    const fs::path data = index.folder / (stem + "." + std::string(media_extension(meta.content_type)));
    const fs::path meta_path = index.folder / (stem + ".json");
    std::error_code ec;
    const uint64_t size = fs::file_size(staged, ec);
    if (ec) return util::fail("{}: {}", staged.string(), ec.message());
    fs::rename(staged, data, ec);
    if (ec) return util::fail("rename {}: {}", data.string(), ec.message());
    QRV_TRY(write_atomic(meta_path, meta.to_json()));
    index.put(CacheEntry(meta, size));
    return data;
}

namespace {

// The data path of the entry of that id (refreshing its day of last use) when it belongs to
// the case `owner` (and to the capture `capture`, when given), or to anyone without an owner.
std::optional<fs::path> lookup_path_of(std::string_view media_id, std::optional<std::string_view> owner,
                                       std::optional<std::string_view> capture) {
    auto index = lock_index();
    if (!index) return std::nullopt;
    const CacheEntry* e = (*index)->present(media_id);
    if (e == nullptr || (owner && !e->belongs_to(*owner, capture))) return std::nullopt;
    const uint32_t today = today_epoch_day();
    if (e->last_access_epoch_day != today) {
        (void)(*index)->update(media_id, [&](CacheEntry& entry) { entry.last_access_epoch_day = today; });
        write_meta((*index)->meta_path(*e), e->meta());
    }
    return (*index)->data_path(*e);
}

std::optional<crypto::Bytes> read_path(const std::optional<fs::path>& path) {
    if (!path) return std::nullopt;
    return media::read_sealed_media(*path, kMaxMediaBytes);
}

}  // namespace

std::optional<fs::path> lookup_path(std::string_view media_id) {
    return lookup_path_of(media_id, std::nullopt, std::nullopt);
}

std::optional<fs::path> lookup_path(std::string_view media_id, std::string_view case_client_uuid,
                                    std::optional<std::string_view> capture_client_uuid) {
    return lookup_path_of(media_id, case_client_uuid, capture_client_uuid);
}

std::optional<crypto::Bytes> read_media(std::string_view media_id) { return read_path(lookup_path(media_id)); }

std::optional<crypto::Bytes> read_media(std::string_view media_id, std::string_view case_client_uuid,
                                        std::optional<std::string_view> capture_client_uuid) {
    return read_path(lookup_path(media_id, case_client_uuid, capture_client_uuid));
}

void write_meta(const fs::path& meta_path, const CacheMeta& meta) { (void)write_atomic(meta_path, meta.to_json()); }

void follow_other_windows(MediaCacheIndex& index, const std::function<bool(const CacheEntry&)>& read_again) {
    std::unordered_set<std::string> known;
    known.reserve(index.entries.size());
    std::vector<std::string> again;
    for (const auto& [id, e] : index.entries) {
        std::string name = index.meta_path(e).filename().string();
        if (read_again(e)) again.push_back(name);
        known.insert(std::move(name));
    }
    for (std::string& name : meta_names(index.folder)) {
        if (!known.contains(name)) again.push_back(std::move(name));
    }
    for (const std::string& name : again) {
        // A record that does not read now (another window moving a copy in under its names, or
        // removing it) leaves the entry as the index has it.
        auto e = read_entry(index.folder, name);
        if (!e) continue;
        const auto it = index.entries.find(e->media_client_uuid());
        const bool same = it != index.entries.end() && it->second.meta() == e->meta() && it->second.size == e->size;
        if (!same) index.put(std::move(*e));
    }
}

std::optional<Removed> remove_entry(MediaCacheIndex& index, std::string_view media_id) {
    auto it = index.entries.find(media_id);
    if (it == index.entries.end()) return std::nullopt;
    std::error_code ec;
    const bool deleted = fs::remove(index.data_path(it->second), ec);
    if (ec && ec != std::errc::no_such_file_or_directory) return std::nullopt;
    const Removed r{it->second.size, deleted ? it->second.size : 0};
    const fs::path meta_path = index.meta_path(it->second);
    index.erase(media_id);
    fs::remove(meta_path, ec);
    return r;
}

bool take_out(MediaCacheIndex& index, std::string_view media_id, const fs::path& into, std::string_view prefix) {
    auto it = index.entries.find(media_id);
    if (it == index.entries.end()) return false;
    static std::atomic<uint64_t> counter{0};
    for (const fs::path& file : {index.data_path(it->second), index.meta_path(it->second)}) {
        std::error_code ec;
        fs::rename(file, into / fmt::format("{}{}", prefix, counter.fetch_add(1)), ec);
        if (ec && ec != std::errc::no_such_file_or_directory) fs::remove(file, ec);
    }
    index.erase(media_id);
    return true;
}

void evict_case_media(std::string_view case_client_uuid) {
    auto index = lock_index();
    if (!index) return;
    std::vector<std::string> ids;
    for (const auto& [id, e] : (*index)->entries) {
        if (e.case_client_uuid() == case_client_uuid) ids.push_back(id);
    }
    for (const auto& id : ids) (void)remove_entry(**index, id);
}

bool is_cached(std::string_view media_id) {
    auto index = lock_index();
    return index && (*index)->present(media_id) != nullptr;
}

bool is_local_only(std::string_view media_id) {
    auto index = lock_index();
    if (!index) return false;
    auto it = (*index)->entries.find(media_id);
    return it != (*index)->entries.end() && it->second.local_only;
}

void enforce_video_cap(MediaCacheIndex& index, uint64_t cap, std::optional<std::string_view> keep) {
    auto counted = [](const CacheEntry& e) { return e.kind() == kKindVideoClip && !e.local_only; };
    uint64_t total = 0;
    std::vector<std::pair<uint32_t, std::string>> candidates;
    for (const auto& [id, e] : index.entries) {
        if (!counted(e)) continue;
        total += e.size;
        if (!keep || id != *keep) candidates.emplace_back(e.last_access_epoch_day, id);
    }
    if (total <= cap) return;
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [day, id] : candidates) {
        if (total <= cap) break;
        if (auto r = remove_entry(index, id)) total -= std::min(total, r->size);
    }
}

void apply_video_cap() {
    const uint64_t cap = video_cap_setting();
    auto index = lock_index();
    if (index) enforce_video_cap(**index, cap, std::nullopt);
}

std::string bulk_temporary(const fs::path& meta_path, long pid) {
    return fmt::format("{}.{}{}", meta_path.native(), pid, kBulkTemporarySuffix);
}

namespace {

// Meta files written for one bulk write: each under a temporary name first, then, after one sync
// of the file system (which also keeps whatever the caller renamed meanwhile), renamed into place
// and the folder synced. A temporary left by a killed process goes at the next start
// (remove_dead_bulk_temporaries).
class MetaBatch {
public:
    explicit MetaBatch(const fs::path& folder) : folder_(folder) {}

    util::Status add(const fs::path& meta_path, const CacheMeta& meta) {
        std::string temp = bulk_temporary(meta_path, ::getpid());
        util::UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!fd) return util::fail("create {}: {}", temp, util::sys_error(errno));
        if (!util::write_all(fd.get(), meta.to_json())) {
            const int err = errno;
            std::error_code ec;
            fs::remove(temp, ec);
            return util::fail("write {}: {}", temp, util::sys_error(err));
        }
        pending_.emplace_back(std::move(temp), meta_path.native());
        return {};
    }

    // Sync, then every meta file into place; the result of each in the order added.
    std::vector<util::Status> finish() {
        util::UniqueFd dir(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const bool synced = dir && ::syncfs(dir.get()) == 0;
        const int err = errno;
        std::vector<util::Status> out;
        out.reserve(pending_.size());
        for (const auto& [temp, target] : pending_) {
            std::error_code ec;
            if (!synced) {
                fs::remove(temp, ec);
                out.push_back(util::fail("sync {}: {}", folder_.string(), util::sys_error(err)));
                continue;
            }
            fs::rename(temp, target, ec);
            if (ec) {
                std::error_code rm;
                fs::remove(temp, rm);
                out.push_back(util::fail("rename {}: {}", target, ec.message()));
                continue;
            }
            out.emplace_back();
        }
        if (dir) (void)::fsync(dir.get());
        pending_.clear();
        return out;
    }

private:
    fs::path folder_;
    // Temporary, target: texts, as a path object costs several times its text.
    std::vector<std::pair<std::string, std::string>> pending_;
};

}  // namespace

std::vector<util::Status> commit_many(MediaCacheIndex& index, std::span<const std::pair<CacheMeta, fs::path>> items) {
    std::vector<util::Status> out(items.size(), util::fail("not stored"));
    std::vector<std::pair<size_t, CacheEntry>> placed;  // item index, its entry; one meta file each
    MetaBatch batch(index.folder);
    for (size_t i = 0; i < items.size(); ++i) {
        const auto& [meta, staged] = items[i];
        if (meta.media_client_uuid.empty()) {
            out[i] = util::fail("empty media uuid");
            continue;
        }
        const std::string stem = sync::record_file_id(meta.media_client_uuid);
        const fs::path data = index.folder / (stem + "." + std::string(media_extension(meta.content_type)));
        const fs::path meta_path = index.folder / (stem + ".json");
        std::error_code ec;
        const uint64_t size = fs::file_size(staged, ec);
        if (ec) {
            out[i] = util::fail("{}: {}", staged.string(), ec.message());
            continue;
        }
        fs::rename(staged, data, ec);
        if (ec) {
            out[i] = util::fail("rename {}: {}", data.string(), ec.message());
            continue;
        }
        // A data file whose meta file cannot be written is a stray the sweep removes.
        if (auto st = batch.add(meta_path, meta); !st) {
            out[i] = util::fail("{}", st.error());
            continue;
        }
        placed.emplace_back(i, CacheEntry(meta, size));
    }
    const std::vector<util::Status> metas = batch.finish();
    for (size_t k = 0; k < placed.size(); ++k) {
        auto& [i, entry] = placed[k];
        if (!metas[k]) {
            out[i] = util::fail("{}", metas[k].error());
            continue;
        }
        out[i] = {};
        index.put(std::move(entry));
    }
    return out;
}

void write_metas(const MediaCacheIndex& index, std::span<const std::string> ids) {
    // Several threads, each with its own slice and sync: replacing a meta file frees the old one,
    // and that wait on the file system and the disk, not the processor, is what thousands take.
    const size_t parts = util::parts_for(ids.size(), 256, 4);
    const size_t slice = (ids.size() + parts - 1) / parts;
    util::run_parts("cache-meta", parts, [&](size_t k) {
        const size_t from = std::min(k * slice, ids.size());
        MetaBatch batch(index.folder);
        for (const std::string& id : ids.subspan(from, std::min(slice, ids.size() - from))) {
            auto it = index.entries.find(id);
            if (it != index.entries.end()) (void)batch.add(index.meta_path(it->second), it->second.meta());
        }
        (void)batch.finish();
    });
}

}  // namespace cases::media_cache
