#pragma once
// The media outbox "cases-media-outbox" under the configuration folder: every media item a case
// produces waits here, sealed with the case data key, until the media drain has uploaded it.
// An item with stem s (sync::record_file_id of the media id) is s.json (its MediaMeta, plain)
// beside s.<ext> (the sealed bytes: the streamed form, or the whole-file form of older files),
// and may gain s.part (multipart progress) and s.strike (not-found answers). Items saved
// together live in a folder "pair-<key>", published by one rename.
//
// The folder has no lock: every file is written through a temporary and a rename, the data
// file before the meta file, the listing reads only "json" names whose data file exists, and
// deletions tolerate missing files.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cases/crypto/bytes.hpp"
#include "cases/crypto/seal_stream.hpp"
#include "cases/media/outbox_index.hpp"
#include "cases/media_meta.hpp"
#include "util/result.hpp"

namespace cases::media_outbox {

inline constexpr const char* kDirName = "cases-media-outbox";

struct MediaOutboxItem {
    MediaMeta meta;
    std::filesystem::path data_path;
    std::filesystem::path meta_path;
};

// The folder, created with missing parents on every call; "no config dir" without one.
[[nodiscard]] util::Result<std::filesystem::path> dir();

// The items of the folder, then those of each "pair-" folder. An error opening or walking any
// of these folders is the error; an unreadable or orphaned meta file is skipped and stays.
[[nodiscard]] util::Result<std::vector<MediaOutboxItem>> read_all(const std::filesystem::path& folder);

// The item a meta file describes: its record and the path of its data file, when the name's
// extension is "json", the record reads and the data file is a regular file; nothing otherwise.
[[nodiscard]] std::optional<MediaOutboxItem> read_item(const std::filesystem::path& meta_path);

// The item a meta file describes, whether or not its data file exists: its record and the path
// its data file has, when the name's extension is "json" and the record reads; nothing otherwise.
// Every meta file read by the outbox's readers goes through here (meta_files_read_on_this_thread).
[[nodiscard]] std::optional<MediaOutboxItem> read_meta_file(const std::filesystem::path& meta_path);
// The same, telling a file that holds no record (nothing: it does not parse, is no regular file or
// is too large) from one that could not be read (the error: too many open files, an input-output
// error), which may read at the next try.
[[nodiscard]] util::Result<std::optional<MediaOutboxItem>> try_read_meta_file(const std::filesystem::path& meta_path);
// How many meta files this thread has read (tests and benchmarks: a question about one case or
// one media id reads a few, not the folder).
[[nodiscard]] uint64_t meta_files_read_on_this_thread();


// The items of the outbox folder `root` looked up by media id, for one job (an export, a media
// load, a clip fetch, a writer's check) or for one question. A look-up reads only the meta files
// that can hold the id: the top-level one of its stem, and that of each pair folder whose name
// holds the stem (a pair folder is "pair-<stem>.<stem>", and a stem holds no '.') or that is
// named otherwise. The pair folders' names come from the process's listing of the folder
// (outbox_index.hpp), which lists it again only when it changed: a look-up that finds nothing
// costs what one that finds its item costs. A look-up keeps the names it was first given for
// the rest of its life, so a job that looks up every item of the folder never lists it more than
// once. For one thread at a time.
class ItemLookup {
public:
    explicit ItemLookup(std::filesystem::path root);
    // The items of that media id (exact), the top-level one first, as the listing orders them.
    [[nodiscard]] std::vector<MediaOutboxItem> items(std::string_view media_id) const;
    // The first of them that belongs to the case `case_client_uuid` and, when given, its capture
    // `capture_client_uuid` (belongs_to): an item of that id held for another case, or for
    // another capture of the case, is not there for this one.
    [[nodiscard]] std::optional<MediaOutboxItem> find(
        std::string_view media_id, std::string_view case_client_uuid,
        std::optional<std::string_view> capture_client_uuid = std::nullopt) const;

private:
    // The pair folders that can hold an item of the stem, in the listing's order.
    [[nodiscard]] std::vector<std::filesystem::path> pair_candidates(const std::string& stem) const;

    std::filesystem::path root_;
    mutable std::shared_ptr<const index::PairFolders> pairs_;
};

// How many times the process has listed the outbox folder itself (for its pair folders and top-
// level items): look-ups that share one ItemLookup list it at most once however many items they
// handle, and a folder that did not change is not listed again (tests).
[[nodiscard]] uint64_t pair_folder_listings();

// Whether the item `item` is there for a look-up on behalf of the case `case_client_uuid` and,
// when given, its capture: a media id is made for one capture of one case, so an item of another
// case, or of another capture of the case, is not; one that records no capture is there for any
// capture of its case.
[[nodiscard]] bool belongs_to(const MediaMeta& item, std::string_view case_client_uuid,
                              std::optional<std::string_view> capture_client_uuid = std::nullopt);

// A media id belongs to one case: what the outbox folder `root` holds, as its writers check it
// before they write, so that no case's item is ever written over by another case's.
class HeldMedia {
public:
    explicit HeldMedia(std::filesystem::path root) : items_(std::move(root)) {}
    // An error ("media … belongs to another case") when the folder, at its top level or in a pair
    // folder, holds the media id of `meta` as an item of another case; an item of the same case
    // may be written again.
    [[nodiscard]] util::Status check(const MediaMeta& meta) const;

private:
    ItemLookup items_;
};

// Seals and writes one item (data, then meta) and clears an old strike file of its stem. The
// folder is the outbox or one of its pair or pair staging folders; an item of the same media id
// held there for another case is never written over (HeldMedia).
// Errors: "empty media uuid", "media … belongs to another case", "serialize: …", "no data key to
// seal media", file errors.
[[nodiscard]] util::Status stage(const std::filesystem::path& folder, const MediaMeta& meta, crypto::ByteView plaintext);
// The same with the plaintext pulled from `source` a chunk at a time (a clip from its file).
[[nodiscard]] util::Status stage_from(const std::filesystem::path& folder, const MediaMeta& meta,
                                      const crypto::PlainSource& source);

// The same with the data file put in place by `write_data`, given the path it must have (an
// import moves a file it sealed before); the meta file is written only after it succeeded.
[[nodiscard]] util::Status stage_with(const std::filesystem::path& folder, const MediaMeta& meta,
                                      const std::function<util::Status(const std::filesystem::path&)>& write_data);

// Deletes the item's .part and .strike siblings, its meta and data files, and its pair folder
// once that is empty. Reports nothing.
void remove_item(const std::filesystem::path& meta_path, const std::filesystem::path& data_path);
// Removes the rest of each item of `folder` (the outbox or a pair folder) whose data file is
// gone: its meta file with the .part and .strike siblings, left by a removal that was cut short
// (an uploaded item's data file moves into the media cache first). Every writer puts the data
// file in place before the meta file, so such a meta file is never an item on its way in; only
// for a start, before anything writes to the folder. Errors are ignored.
void remove_stranded_meta(const std::filesystem::path& folder);
// Deletes the .strike sibling of a data file; errors ignored.
void clear_strikes(const std::filesystem::path& data_path);

// The data path of the first listed item with that media id (exact), of whichever case: for
// checks that ask only whether the id waits here. Nothing on any error.
[[nodiscard]] std::optional<std::filesystem::path> find_item(const std::filesystem::path& folder, std::string_view media_id);
[[nodiscard]] std::optional<std::filesystem::path> find_pending_media(std::string_view media_id);
// The data path of the pending item with that media id that belongs to the case
// `case_client_uuid` (and, when given, to its capture `capture_client_uuid`), for a look-up on
// behalf of that capture: an item of the id held for another case or capture is none
// (ItemLookup::find).
[[nodiscard]] std::optional<std::filesystem::path> find_pending_media(
    std::string_view media_id, std::string_view case_client_uuid,
    std::optional<std::string_view> capture_client_uuid = std::nullopt);
// The plaintext of the first pending item of that id, of whichever case, or of that pending item
// of the case (and capture); nothing on any failure.
[[nodiscard]] std::optional<crypto::Bytes> read_media(std::string_view media_id);
[[nodiscard]] std::optional<crypto::Bytes> read_media(std::string_view media_id, std::string_view case_client_uuid,
                                                      std::optional<std::string_view> capture_client_uuid = std::nullopt);
// Whether an item of the case waits in the outbox (outbox_index.hpp: the folder is read again
// only where it changed, so a question costs about the same whatever else waits there). False
// on any error.
[[nodiscard]] bool has_media_for(std::string_view case_client_uuid);
// The cases that have an item waiting in the outbox, each once, as has_media_for tells it for
// each (a set shared until the folder changes, outbox_index.hpp); empty on any error.
[[nodiscard]] std::shared_ptr<const std::unordered_set<std::string>> cases_with_media();
// The number of listed items, as has_media_for finds them (the media drain asks after every
// upload); 0 on any error.
[[nodiscard]] size_t pending_count();

// The media ids waiting in the folder as the UI thread may know them without touching the disk or
// waiting for the lock of the folder's index: the index's own view of them (outbox_index.hpp),
// which follows every item this process stages or removes as it is made. Nothing until a worker
// ("cases-outbox-scan") has brought the index up to date with the folder once. A call starts
// that worker again when the folder changed through stage or remove_item since, or it last ran
// longer ago than kPendingViewAge (another process may have changed the folder); it asks for a
// repaint when the ids changed. Changes that come one after another (a drain taking items out)
// are followed by one worker, at most every quarter of a second, not one worker per change.
using PendingIds = index::MediaIdView;
inline constexpr std::chrono::seconds kPendingViewAge{2};
[[nodiscard]] std::shared_ptr<const PendingIds> published_pending_ids();
// Marks the published listing out of date and starts a new one, and has the next question of the
// folder's index list the folder again; for writers that change the folder without stage or
// remove_item.
void note_changed();
// Forgets that the worker ran: nothing is published until it runs again; a run still under way
// publishes nothing (tests).
void reset_pending_view_for_tests();

// The path with its last extension replaced ("a/x.mp4", "part" -> "a/x.part").
[[nodiscard]] std::filesystem::path sibling(const std::filesystem::path& data_path, std::string_view ext);

}  // namespace cases::media_outbox
