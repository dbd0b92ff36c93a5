#pragma once
// What the media outbox folder holds, kept in memory for the process so that a question about
// one media id or one case does not read the whole folder again. The folder is shared with the
// other processes of the program (a second window stages into it too): it is listed again
// whenever its modification time or its identity changed otherwise than by a change of this
// process that the index followed (below), and also while that time was too recent to tell two
// changes apart (file times are coarse: a change in the same tick as the one before may leave
// the time as it was). A listing reads names only; a meta file is read once, when a listing
// first finds it under its name and inode (every writer puts a meta file in place by a rename,
// so a rewritten one has a new inode).
//
// A published pair folder only loses items: items enter one by the rename of its staging folder
// into the outbox folder, which the outbox folder's time shows. A question about the whole folder
// compares every pair folder's time; a question about one case looks at the files of that case's
// items in pair folders. A writer of this process that changes a folder without the outbox's own
// functions says so (note_write), and the next question lists the folder and compares every pair
// folder's time.
//
// The changes this process makes through the outbox's own functions (an item staged, an item
// removed, an uploaded item's data file moved out) are told to the index as they are made
// (OwnChange), which follows them in place: a drain that takes thousands of items out one after
// another does not list the folder again after each, and the count of what waits stays a
// counter, not a walk over every item.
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

#include "cases/media_meta.hpp"

namespace cases::media_outbox::index {

// The pair folders of an outbox folder, by name: those named "pair-<stem>.<stem>" under each of
// their two stems, and those named otherwise.
struct PairFolders {
    std::unordered_map<std::string, std::vector<std::string>> by_stem;
    std::vector<std::string> others;
};

// How far a question trusts what the index knows of the outbox folder without listing it again.
enum class Trust : uint8_t {
    // The folder's time as a change of this process left it, for a moment (OwnChange below), and
    // what the index knows while such a change runs: for counts and look-ups, which follow the
    // folder again a moment later.
    OwnChanges,
    // Only a time old enough to tell every change (see above): otherwise the folder is listed, so
    // that an item another window put in alongside one of this process's changes is in the
    // answer. For the questions whose answer must hold every item that waits: the one that starts
    // a drain pass (the pass that another window's wake starts among them) and a deletion's.
    Settled,
    // What the index knows whenever the folder's time is the one it knows, settled or not: for a
    // question asked right after one that trusted only a settled time, in the same piece of work
    // (a drain pass builds its queue right after it listed the folder), which then lists the folder
    // once. A change another window makes after that listing comes with its wake, whose pass
    // lists the folder again.
    Unchanged,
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
[[nodiscard]] std::shared_ptr<const std::unordered_set<std::string>> cases_with_media(
    const std::filesystem::path& root, Trust trust = Trust::OwnChanges);

// How many items wait in `root`, counted the same way: a counter kept as items come and go, so a
// question after a change this process made costs a look at each pair folder's time, not a walk
// over every item.
[[nodiscard]] size_t item_count(const std::filesystem::path& root);

// The media ids of the items waiting in the folder the index follows, as the index knows them:
// kept in step with every item that comes or goes (a change of this process as it is told, one of
// another process's at the question that finds it), never built again from all of them. Read
// under a lock of its own, which no listing or file work holds, so the UI thread may ask.
class MediaIdView {
public:
    // Whether the index has read the items of a folder: false before, and once it lost them (the
    // folder could not be listed, or another folder is followed and not read yet).
    [[nodiscard]] bool known() const;
    [[nodiscard]] bool contains(const std::string& media_id) const;
    // Grows whenever an id comes or goes.
    [[nodiscard]] uint64_t version() const;
};
[[nodiscard]] std::shared_ptr<const MediaIdView> media_id_view();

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
// cases are not looked at. A folder into which this process put items since it was last listed
// is listed again, for their places. Nothing when the folder cannot be listed.
[[nodiscard]] std::vector<ListedItem> items_of(const std::filesystem::path& root,
                                               const std::vector<std::string>& case_client_uuids,
                                               Trust trust = Trust::OwnChanges);

// Whether a meta file of `root` could not be read when a question last looked at it (too many
// open files, an input-output error): it is read again at the next question. Asks nothing of the
// disk.
[[nodiscard]] bool has_unread(const std::filesystem::path& root);

// A change of an outbox folder that this process makes through the outbox's own functions, told
// to the index so that it follows the change in place instead of listing the folder again. It
// lives from before the change touches the folder until after its last step. The index takes the
// outbox folder's stamp at both ends and keeps the second as the one it knows when the first was
// the one it knew and no other change of this process overlapped: the folder's new time is then
// this change's. Another process's change made in the same moment leaves no trace the index can
// tell apart, so a stamp taken this way is listed again once the folder has been quiet for a
// moment; meanwhile questions are answered from what the index followed. While such a change
// runs, questions do not list the folder (they would list it half changed): they are answered
// from what the index knows, and the change's end brings it up to date. A question that trusts
// only a settled time (Trust::Settled) trusts neither: it lists the folder at once.
//
// Changes made on one thread nest: an inner one (an item removed while its data file is moved
// into the media cache) is told to the index with the outermost.
class OwnChange {
public:
    // `folder`: the outbox folder, or a folder inside it (a pair or pair staging folder).
    explicit OwnChange(const std::filesystem::path& folder);
    ~OwnChange();
    OwnChange(const OwnChange&) = delete;
    OwnChange& operator=(const OwnChange&) = delete;

    // An item put in place: its data file, then its meta file, are in their folder.
    void added(const std::filesystem::path& meta_path, const MediaMeta& meta);
    // A file other than a meta file put in place (a strike count).
    void wrote(const std::filesystem::path& path);
    // An item's files gone (meta, data, and their .part and .strike siblings); `folder_removed`
    // when its pair folder went with it.
    void removed(const std::filesystem::path& meta_path, const std::filesystem::path& data_path, bool folder_removed);

    // One of the steps above, as the index follows it.
    struct Step;

private:
    OwnChange* outer_ = nullptr;
    std::filesystem::path root_;
    std::vector<Step> steps_;
    uint64_t epoch_ = 0;    // of the index that counts this change as running; 0: none does
    bool matched_ = false;  // the folder's stamp at the start was the one the index knew
    uint64_t ticket_ = 0;   // which change of the index's this one is
};

// A writer of this process changed a folder of the outbox without the outbox's own functions:
// the next question lists the outbox folder and compares every pair folder's time.
void note_write();

// How many times the process has listed an outbox folder for its entries (tests).
[[nodiscard]] uint64_t root_listings();

// How many times this thread has gone through every waiting case the index knows of an outbox
// folder to build the set it hands out (tests).
[[nodiscard]] uint64_t item_walks_on_this_thread();

}  // namespace cases::media_outbox::index
