#pragma once
// What the media outbox folder holds, kept in memory for the process so that a question about
// one media id or one case does not read the whole folder again. The folder is shared with the
// other processes of the program (a second window stages into it too), so nothing here trusts
// what this process wrote: the folder is listed again whenever its modification time or its
// identity changed since the last listing, and also while that time was too recent to tell two
// changes apart (file times are coarse: a change in the same tick as the one before may leave
// the time as it was). A listing reads names only; a meta file is read once, when a listing
// first finds it under its name and inode (every writer puts a meta file in place by a rename,
// so a rewritten one has a new inode).
//
// A published pair folder only loses items: items enter one by the rename of its staging folder
// into the outbox folder, which the outbox folder's time shows. A writer of this process that
// changes a folder says so (note_write), and then every pair folder's time is compared too.
//
// Holds media ids and case ids only in memory; the folder is never written here.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace cases::media_outbox::index {

// The pair folders of an outbox folder, by name: those named "pair-<stem>.<stem>" under each of
// their two stems, and those named otherwise.
struct PairFolders {
    std::unordered_map<std::string, std::vector<std::string>> by_stem;
    std::vector<std::string> others;
};

// The pair folders of `root` as of now: the folder is listed only when it changed since the
// last listing (see above). Nothing when it cannot be listed.
[[nodiscard]] std::shared_ptr<const PairFolders> pair_folders(const std::filesystem::path& root);

// Whether `root`, at its top level or in a pair folder, holds an item of the case: one whose
// meta file records that case and whose data file is a regular file. Once the folder is known,
// a call reads no meta file unless the folder changed, and then only those of new items; it
// looks at the files of that case's items only. False when the folder cannot be listed.
[[nodiscard]] bool has_media_for(const std::filesystem::path& root, std::string_view case_client_uuid);

// The cases that have an item waiting in `root`, each once, as has_media_for tells it for each.
// The set is worked out once for each change of the folder and shared until the next; a question
// meanwhile reads no meta file and looks at the files of the pair folders' items only. Empty when
// the folder cannot be listed.
[[nodiscard]] std::shared_ptr<const std::unordered_set<std::string>> cases_with_media(const std::filesystem::path& root);

// How many items wait in `root`, counted the same way.
[[nodiscard]] size_t item_count(const std::filesystem::path& root);

// The media ids of the items waiting in `root`, found and shared the same way.
[[nodiscard]] std::shared_ptr<const std::unordered_set<std::string>> media_ids(const std::filesystem::path& root);

// An item of the folder as the index knows it.
struct ListedItem {
    std::filesystem::path meta_path;
    std::filesystem::path data_path;
    std::string case_client_uuid;  // as its meta file recorded it when it was read
    // Its place in a listing of the folders: (0, its place in the outbox folder) for a top-level
    // item, (1 + the pair folder's place in the outbox folder, its place in the pair folder) for
    // an item of a pair folder. Ordered by it, items come as the listing gives them.
    std::pair<size_t, size_t> place;
};

// The items of these cases that wait in `root` (as has_media_for tells it), in the order of the
// folder's listing: the top-level items in the order the folder lists them, then the items of
// each pair folder, the folders in the order the outbox folder lists them and the items in the
// order their folder lists them. No meta file read unless the folder changed; items of other
// cases are not looked at. Nothing when the folder cannot be listed.
[[nodiscard]] std::vector<ListedItem> items_of(const std::filesystem::path& root,
                                               const std::vector<std::string>& case_client_uuids);

// A writer of this process changed a folder of the outbox: the next question compares every
// pair folder's time as well.
void note_write();

// How many times the process has listed an outbox folder for its entries (tests).
[[nodiscard]] uint64_t root_listings();

// How many times the process has gone through every item it knows of an outbox folder to tell
// which wait (tests).
[[nodiscard]] uint64_t item_walks();

}  // namespace cases::media_outbox::index
