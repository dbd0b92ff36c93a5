#pragma once
// The local media cache "cases-media-cache" under the configuration folder: sealed copies of
// case media (stem.<ext>) each with its CacheMeta (stem.json), and one process-wide index of
// them behind one mutex, loaded from the folder on first use and kept for the process's life.
// The index answers lookups, records the day each item was last used (its meta file rewritten
// at most once a day) and holds cached video clips that have a cloud copy under a byte cap.
//
// The mutex is not re-entrant: the functions marked "locks" take it themselves and must not be
// called with a guard held; the others take the locked index or need no lock. Sealing and
// staging happen before the lock; rename, meta writes and evictions under it.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cases/crypto/bytes.hpp"
#include "cases/crypto/seal_stream.hpp"
#include "cases/media/cache_meta.hpp"
#include "cases/media_meta.hpp"
#include "util/result.hpp"

namespace cases::media_cache {

inline constexpr const char* kDirName = "cases-media-cache";

// One entry of the index: its record's texts packed one after another into one string (a few
// dozen bytes of overhead in all instead of one string object and allocation each), its scalars
// beside them, and no path: the index derives its files' paths when asked.
class CacheEntry {
public:
    CacheEntry() = default;
    // `stem`: the name both files share before their extension, when it is not the one the media
    // id gives (sync::record_file_id); empty otherwise.
    CacheEntry(const CacheMeta& meta, uint64_t size, std::string_view stem = {});

    // The record as its meta file holds it.
    [[nodiscard]] CacheMeta meta() const;
    [[nodiscard]] std::string_view media_client_uuid() const { return text(kMedia); }
    [[nodiscard]] std::optional<std::string_view> case_client_uuid() const { return optional_text(kCase); }
    [[nodiscard]] std::optional<std::string_view> case_external_id() const { return optional_text(kExternal); }
    [[nodiscard]] std::optional<std::string_view> capture_client_uuid() const { return optional_text(kCapture); }
    [[nodiscard]] std::string_view kind() const { return text(kKind); }
    [[nodiscard]] std::string_view content_type() const { return text(kType); }
    [[nodiscard]] std::string_view stem() const { return text(kStem); }
    // Whether the entry is there for a look-up on behalf of the case `case_client_uuid` and, when
    // given, its capture `capture_client_uuid`: a media id is made for one capture of one case,
    // so an entry of another case, or of another capture of the case, is not; one that records no
    // case is there for any case, and one that records no capture for any capture of its case.
    [[nodiscard]] bool belongs_to(std::string_view case_client_uuid,
                                  std::optional<std::string_view> capture_client_uuid = std::nullopt) const {
        const auto owner = optional_text(kCase);
        if (!owner) return true;
        if (*owner != case_client_uuid) return false;
        const auto capture = optional_text(kCapture);
        return !capture_client_uuid || !capture || capture->empty() || *capture == *capture_client_uuid;
    }

    std::optional<uint32_t> duration_ms;
    uint32_t last_access_epoch_day = 0;
    bool local_only = false;
    uint64_t size = 0;  // of the sealed data file

private:
    enum Text : uint8_t { kMedia, kCase, kExternal, kCapture, kKind, kType, kStem, kTextCount };
    [[nodiscard]] std::string_view text(Text t) const {
        const uint32_t begin = t == 0 ? 0 : ends_[t - 1];
        return std::string_view(texts_).substr(begin, ends_[t] - begin);
    }
    [[nodiscard]] std::optional<std::string_view> optional_text(Text t) const {
        if ((present_ & (1u << t)) == 0) return std::nullopt;
        return text(t);
    }

    std::string texts_;
    std::array<uint32_t, kTextCount> ends_{};
    uint8_t present_ = 0;  // which optional texts are there
};

// Lookups by a media id given as any text, without building a string for it.
struct MediaIdHash {
    using is_transparent = void;
    size_t operator()(std::string_view id) const { return std::hash<std::string_view>{}(id); }
};

// The entries of the index by media_client_uuid. Readers iterate and look up; every change goes
// through MediaCacheIndex, which takes the short view lock for it, so the frame can read the
// entries (CacheView) while file work holds the index lock.
class CacheEntries {
public:
    using Map = std::unordered_map<std::string, CacheEntry, MediaIdHash, std::equal_to<>>;
    using const_iterator = Map::const_iterator;

    [[nodiscard]] const_iterator begin() const { return map_.begin(); }
    [[nodiscard]] const_iterator end() const { return map_.end(); }
    [[nodiscard]] const_iterator find(std::string_view id) const { return map_.find(id); }
    [[nodiscard]] bool contains(std::string_view id) const { return map_.find(id) != map_.end(); }
    [[nodiscard]] const CacheEntry& at(std::string_view id) const;
    [[nodiscard]] size_t size() const { return map_.size(); }
    [[nodiscard]] bool empty() const { return map_.empty(); }

    // The sizes of the video clips' data files and of everything else's, kept as entries change.
    [[nodiscard]] uint64_t video_bytes() const { return video_bytes_; }
    [[nodiscard]] uint64_t other_bytes() const { return other_bytes_; }

private:
    friend struct MediaCacheIndex;
    void count(const CacheEntry& e, bool add);
    Map map_;
    uint64_t video_bytes_ = 0;
    uint64_t other_bytes_ = 0;
};

struct MediaCacheIndex {
    std::filesystem::path folder;
    CacheEntries entries;
    // A change the frame can see since the lock was taken: its release asks for a repaint.
    bool changed = false;

    [[nodiscard]] std::filesystem::path data_path(const CacheEntry& e) const;
    [[nodiscard]] std::filesystem::path meta_path(const CacheEntry& e) const;
    // Records `e` under its media id, in place of any entry of that id.
    void put(CacheEntry e);
    // Forgets the entry of that id; whether there was one.
    bool erase(std::string_view media_id);
    // The entry of that id while its data file is there (one stat). An entry whose data file has
    // gone behind the index's back holds nothing to read: it is forgotten and nothing is
    // returned, so that the stores put a copy in its place. Its meta file is left to the start-up
    // sweep: another window may be moving a new copy in under the same names.
    [[nodiscard]] const CacheEntry* present(std::string_view media_id);
    // Changes the entry of that id in place (its media id stays); false when there is none.
    bool update(std::string_view media_id, const std::function<void(CacheEntry&)>& change);
};

// The locked index; destroying it releases the lock (and asks for a repaint when the entries
// changed meanwhile).
class LockedIndex {
public:
    LockedIndex(std::unique_lock<std::mutex> lock, MediaCacheIndex& index) : lock_(std::move(lock)), index_(&index) {}
    LockedIndex(LockedIndex&&) noexcept = default;
    LockedIndex& operator=(LockedIndex&&) = delete;
    ~LockedIndex();
    MediaCacheIndex& operator*() const { return *index_; }
    MediaCacheIndex* operator->() const { return index_; }

private:
    std::unique_lock<std::mutex> lock_;
    MediaCacheIndex* index_;
};

// Locks; loads the index on first use, and again when the configuration folder is another one
// than the loaded index's. Nothing (lock released) when the configuration folder is unknown or
// the cache folder cannot be created; a later call tries again.
[[nodiscard]] std::optional<LockedIndex> lock_index();
// How many times this thread has locked the index through lock_index (tests).
[[nodiscard]] uint64_t index_locks_on_this_thread();

// Locks. Seals and stores a local-only copy (no server id); the video cap is not applied.
[[nodiscard]] bool insert(const MediaMeta& meta, crypto::ByteView plaintext);
// The same with the plaintext pulled from `source` a chunk at a time.
[[nodiscard]] bool insert_from(const MediaMeta& meta, const crypto::PlainSource& source);

// The stores below (insert, insert_from, store_download, commit_download) never write over an
// entry of the same media id that belongs to another case (CacheEntry::belongs_to, a record
// without a case counting as the empty one): they store nothing then.

// Locks. Stores a downloaded item (cloud copy exists, not local-only) and applies the video cap
// keeping it. The content type is that of the bytes (a video clip is "video/mp4"); the cached
// data file's path, or nothing.
[[nodiscard]] std::optional<std::filesystem::path> store_download(std::string_view media_id,
                                                                  std::optional<std::string> case_client_uuid,
                                                                  std::string_view case_external_id,
                                                                  std::string_view kind,
                                                                  std::optional<uint32_t> duration_ms,
                                                                  crypto::ByteView plaintext);

// A download sealed straight into the cache: the temporary name to write it under (the folder
// created; "media … belongs to another case" when the cache holds the media id for a case other
// than `case_client_uuid`, which the commit would refuse), and its commit once written and flushed (the content type told by `head`, the first
// plaintext bytes), which applies the video cap keeping it. The cached data file's path, or
// nothing (the staged file then deleted).
[[nodiscard]] util::Result<std::filesystem::path> download_stage_path(std::string_view media_id,
                                                                     std::string_view case_client_uuid);
[[nodiscard]] std::optional<std::filesystem::path> commit_download(std::string_view media_id,
                                                                   std::optional<std::string> case_client_uuid,
                                                                   std::string_view case_external_id,
                                                                   std::string_view kind,
                                                                   std::optional<uint32_t> duration_ms,
                                                                   crypto::ByteView head,
                                                                   const std::filesystem::path& staged);

// The content type recorded for downloaded bytes: "video/mp4" for a clip, else what the bytes'
// signature says ("image/png", "image/jpeg"), "application/octet-stream" when it says nothing.
[[nodiscard]] std::string downloaded_content_type(std::string_view kind, crypto::ByteView bytes);

// folder / ".tmp-<pid>-<stem>.<ext>" with stem = sync::record_file_id of the media id; "empty
// media uuid" for the empty id.
[[nodiscard]] util::Result<std::filesystem::path> temp_path(const std::filesystem::path& folder,
                                                            std::string_view media_id, std::string_view content_type);
// Creates the folder and writes the sealed bytes to temp_path.
[[nodiscard]] util::Result<std::filesystem::path> stage_temp(const std::filesystem::path& folder,
                                                             std::string_view media_id, const CacheMeta& meta,
                                                             std::string_view sealed);
// Seals `plaintext` and writes it under its temporary name in the cache folder, not yet indexed:
// nothing reads it until it is committed, and a staged file left behind is swept as a stray.
[[nodiscard]] util::Result<std::filesystem::path> stage_sealed(const CacheMeta& meta, crypto::ByteView plaintext);
// Under the lock: moves the staged file into place, writes the meta file, records the entry.
[[nodiscard]] util::Result<std::filesystem::path> commit(MediaCacheIndex& index, const CacheMeta& meta,
                                                         const std::filesystem::path& staged);

// Under the lock. Moves many staged files into place with one sync for all (a bulk store such as
// a backup import, whose staged files are already durable): every meta file is written under a
// temporary name and every staged file renamed to its data name, then the file system is synced
// once, the meta files renamed into place, the folder synced and the entries recorded. Per item,
// in order: whether it was stored, or why not.
[[nodiscard]] std::vector<util::Status> commit_many(MediaCacheIndex& index,
                                                   std::span<const std::pair<CacheMeta, std::filesystem::path>> items);
// Under the lock. Rewrites the meta files of the entries `ids` as the index records them, with a
// few threads and one sync each; ids without an entry are skipped.
void write_metas(const MediaCacheIndex& index, std::span<const std::string> ids);

// Where a bulk write (commit_many, write_metas) of the process `pid` writes the meta file
// `meta_path` before it renames it into place: "<meta name>.<pid>.bulk.tmp" beside it.
inline constexpr std::string_view kBulkTemporarySuffix = ".bulk.tmp";
[[nodiscard]] std::string bulk_temporary(const std::filesystem::path& meta_path, long pid);

// Locks. The data path of the entry of that id, whichever case it belongs to (refreshing the day
// of last use), or nothing when there is no entry or no file at its path (the entry is then
// forgotten: MediaCacheIndex::present).
[[nodiscard]] std::optional<std::filesystem::path> lookup_path(std::string_view media_id);
// Locks. Its plaintext, or nothing.
[[nodiscard]] std::optional<crypto::Bytes> read_media(std::string_view media_id);
// Locks. The same for a look-up on behalf of the case `case_client_uuid` and, when given, its
// capture `capture_client_uuid`: an entry of another case, or of another capture of the case,
// is not there for it (CacheEntry::belongs_to).
[[nodiscard]] std::optional<std::filesystem::path> lookup_path(
    std::string_view media_id, std::string_view case_client_uuid,
    std::optional<std::string_view> capture_client_uuid = std::nullopt);
[[nodiscard]] std::optional<crypto::Bytes> read_media(std::string_view media_id, std::string_view case_client_uuid,
                                                      std::optional<std::string_view> capture_client_uuid = std::nullopt);

// Writes the meta file; errors ignored.
void write_meta(const std::filesystem::path& meta_path, const CacheMeta& meta);

// Under the lock. The index is this process's: other windows of the program write to the folder
// too (the window that drains the outboxes files the media it uploaded, a wipe in another window
// marks cached media local-only). Before a step that acts on whether a copy is local-only, the
// index takes in what the folder holds now: the records it does not know, and those of the entries
// `read_again` picks, read again from their meta files. One listing of the folder; a record that
// does not read now leaves the entry as it is.
void follow_other_windows(MediaCacheIndex& index, const std::function<bool(const CacheEntry&)>& read_again);

struct Removed {
    uint64_t size = 0;   // recorded
    uint64_t freed = 0;  // 0 when the file was already gone
};
// Under the lock. Nothing when there is no entry or its data file could not be deleted.
[[nodiscard]] std::optional<Removed> remove_entry(MediaCacheIndex& index, std::string_view media_id);

// Under the lock. Like remove_entry, but the entry's files are moved into the folder `into` (on
// the same file system) under names starting with `prefix` instead of being deleted, for a
// caller that deletes them later: freeing a file's blocks can cost far more than a rename.
// Whether there was an entry.
bool take_out(MediaCacheIndex& index, std::string_view media_id, const std::filesystem::path& into,
              std::string_view prefix);

// Locks. Removes every entry of that case.
void evict_case_media(std::string_view case_client_uuid);
// Locks. Whether the index has an entry whose data file is there (MediaCacheIndex::present; no
// day refresh).
[[nodiscard]] bool is_cached(std::string_view media_id);
[[nodiscard]] bool is_local_only(std::string_view media_id);

// Under the lock. Evicts non-local-only video clips, oldest day first, until their recorded
// total fits `cap`; `keep` is never evicted.
void enforce_video_cap(MediaCacheIndex& index, uint64_t cap, std::optional<std::string_view> keep);
// Locks. enforce_video_cap with the settings' cap.
void apply_video_cap();

// Locks. Marks local-only every entry not yet so marked whose case client id equals the first id
// of one of `cases` or whose case server id equals the second (an empty id matches nothing),
// rewriting its meta file, in one pass over the index however many cases are given; how many were
// marked. The entries are those the folder holds now (follow_other_windows): also one another
// window filed after this index was loaded. 0 when the cache is unavailable.
uint32_t mark_cases_local_only(std::span<const std::pair<std::string, std::string>> cases);
// Locks. The reverse, for cases whose cloud copies stay after all: every entry of these cases
// marked local-only is marked so no more; how many.
uint32_t unmark_cases_local_only(std::span<const std::pair<std::string, std::string>> cases);

// Under the lock. The start-up sweep of the folder: deletes every regular file that is neither
// the data nor the meta file of an entry and was last modified `stray_age` ago or earlier (a
// file whose time cannot be read or lies in the future stays; sub-folders are not touched),
// then evicts video clips down to `cap`.
inline constexpr std::chrono::seconds kStrayFileAge{600};
void sweep_folder(MediaCacheIndex& index, uint64_t cap, std::chrono::seconds stray_age = kStrayFileAge);

// Removes from the cache folder `folder` the temporaries that bulk writes of processes that no
// longer run left there (bulk_temporary); one of a running process (another window's import
// in the middle of its moves) may still be renamed into place and stays. Needs no lock; errors
// are ignored. How many were removed.
size_t remove_dead_bulk_temporaries(const std::filesystem::path& folder);

// What the UI thread may know of the cache without taking the index lock, which file work holds
// for long stretches (a multi-gigabyte copy, the first load of the folder, an import's renames):
// the entries as they are now, read under the short lock every change of them takes.
class CacheView {
public:
    struct Item {
        std::string_view kind;
        uint64_t size = 0;
        bool local_only = false;
    };
    [[nodiscard]] bool contains(std::string_view media_id) const;
    // Calls `visit` for every entry, under that short lock: `visit` must not call into the cache.
    void visit(const std::function<void(std::string_view media_id, const Item&)>& visit) const;
    // The bytes of video clips and of everything else, without going through the entries.
    struct Totals {
        uint64_t video = 0;
        uint64_t other = 0;
    };
    [[nodiscard]] Totals totals() const;
};

// Never blocks on the index lock. Nothing until the index has been loaded; the first call starts
// that load on a worker ("cases-media-cache-load"), which asks for a repaint once it is done.
[[nodiscard]] std::shared_ptr<const CacheView> published_view();

// Forgets the loaded index and the media outbox's published listing, so the next lock loads the
// folder again (tests).
void reset_index_for_tests();

}  // namespace cases::media_cache
