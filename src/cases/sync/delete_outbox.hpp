#pragma once
// The delete outbox "cases-delete-outbox": one plain JSON tombstone per deletion whose cloud side
// is still to be sent (a media item, a case, the server copy of a case kept locally, a vehicle).
// The caller makes the local side of the deletion itself; the delete drain sends the tombstones
// and removes their files. While a tombstone waits, readers of server lists ask which ids are
// being deleted, so that a list fetched meanwhile does not bring the deleted items back.
//
// File: "<prefix><record_file_id of the id>.json" with the prefix "m-",
// "c-", "cr-", "v-" or "ve-" (a vehicle's deletion once it lists nothing else, a kind the
// previous release does not read and leaves alone); written through "<stem>.json.tmp" and a
// rename. A later tombstone for the same thing replaces the earlier one. A case tombstone without a client uuid is "c--<server id>";
// the deletion of a case's copy that no server id names (an upload that got no answer may have
// made it; the delete drain asks the cloud for it) has an empty server id and is
// "cr--<client uuid>".
//
// The tombstones a remote wipe writes (a case's server copy, a vehicle) name that wipe (its mark,
// wipe_mark.hpp), so that a user's choice that declines a wipe cut off can take back what that
// wipe queued and leave the user's own deletions. The wipe never replaces a tombstone that is
// already queued. Before the delete drain first sends one of these, the tombstone records that
// its deletion may reach the cloud ("sent":true): from then on it is taken back only once the
// cloud says that the copy or vehicle it names is still there (wipe_take_back.hpp).
//
// How this joins the rest of the sync engine: sync_states.hpp.

#include <filesystem>
#include <mutex>
#include <utility>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "util/result.hpp"
#include "util/unique_fd.hpp"

namespace cases::sync {

struct WipeMark;

inline constexpr const char* kDeleteOutboxDir = "cases-delete-outbox";

struct MediaTombstone {
    std::string case_client_uuid;
    std::optional<std::string> case_external_id;
    std::string media_client_uuid;
    friend bool operator==(const MediaTombstone&, const MediaTombstone&) = default;
};
struct CaseTombstone {
    std::string case_client_uuid;
    std::optional<std::string> case_external_id;
    // Deleted with its vehicle, a vehicle known here alone: the cloud's vehicle that the look-up
    // of a copy without an id finds it under goes too, once that vehicle lists nothing else.
    bool with_vehicle = false;
    friend bool operator==(const CaseTombstone&, const CaseTombstone&) = default;
};
struct CaseRemoteOnlyTombstone {
    std::string case_client_uuid;
    // Empty for a copy no server id names: a wipe queues that for a case whose upload got no
    // answer and that has no server id here (unanswered_cases.hpp).
    std::string case_external_id;
    std::optional<std::string> wipe;  // the wipe that queued it
    bool sent = false;                // its deletion may have reached the cloud
    friend bool operator==(const CaseRemoteOnlyTombstone&, const CaseRemoteOnlyTombstone&) = default;
};
struct VehicleTombstone {
    std::string external_id;
    std::optional<std::string> wipe;  // the wipe that queued it; none for the user's own deletion
    bool sent = false;                // its deletion may have reached the cloud
    friend bool operator==(const VehicleTombstone&, const VehicleTombstone&) = default;
};

// The deletion of a cloud vehicle only once its detail lists no diagnostic: the vehicle an
// upload without an answer made for a case deleted here with its vehicle known here alone
// (CaseTombstone::with_vehicle). A vehicle that lists another diagnostic by then stays.
struct EmptyVehicleTombstone {
    std::string external_id;
    friend bool operator==(const EmptyVehicleTombstone&, const EmptyVehicleTombstone&) = default;
};

struct Tombstone {
    std::variant<MediaTombstone, CaseTombstone, CaseRemoteOnlyTombstone, VehicleTombstone, EmptyVehicleTombstone> v;
    friend bool operator==(const Tombstone&, const Tombstone&) = default;

    // Compact: "target" first, then every field in order (an absent server id as null; the wipe
    // and "sent" only when there are, so that other readers see the form they always saw).
    [[nodiscard]] std::string to_json() const;
    // A tagged tombstone, or failing that the untagged media form of older files.
    [[nodiscard]] static util::Result<Tombstone> from_json(std::string_view text);
};

struct TombstoneEntry {
    std::filesystem::path path;
    Tombstone tombstone;
};

[[nodiscard]] std::string tombstone_file_stem(const Tombstone& t);

// The folder, created when missing; "no config dir" without a configuration folder.
[[nodiscard]] util::Result<std::filesystem::path> delete_outbox_dir();

[[nodiscard]] util::Status write_tombstone(const Tombstone& t);
// Writes the tombstone only when none of its file name is queued, whoever queued that one (the
// user's own deletion of the same vehicle stays the user's): true when written, false when one
// was there. The file appears whole or not at all, as with write_tombstone.
[[nodiscard]] util::Result<bool> write_tombstone_unless_queued(const Tombstone& t);
// Takes back a tombstone that write_tombstone wrote: its file removed when it is still there (a
// pass of the delete drain may have settled it already). Errors are ignored.
void withdraw_tombstone(const Tombstone& t);

// The wipe that queued the tombstone; none for every other.
[[nodiscard]] std::optional<std::string> wipe_of(const Tombstone& t);
// Whether the wipe of `mark` queued the tombstone: it names that wipe, or, for a wipe begun by
// the previous release, it is of a kind a wipe queues and names none.
[[nodiscard]] bool queued_by_wipe(const Tombstone& t, const WipeMark& mark);
// Whether the tombstone records that its deletion may have reached the cloud (a tombstone of the
// previous release records nothing either way).
[[nodiscard]] bool tombstone_sent(const Tombstone& t);
// Whether the tombstone deletes a vehicle, of either kind.
[[nodiscard]] bool deletes_a_vehicle(const Tombstone& t);

// The hold on the sending of tombstones, in every window of the program: a lock of the process
// and a lock (flock) on "cases-delete-outbox.lock" in the configuration folder, which every
// window takes after its own. Held while the delete drain looks at a tombstone's file, sends it
// and settles it, and by whoever must not meet that halfway: the remote wipe as it takes up a
// batch of cases, queues the deletion of a case's server copy and clears the case's server id, and
// queues a vehicle's deletion and deletes its rows; and the take-back of a declined wipe's
// tombstones, which another window may do while this one sends. Without a configuration folder
// (or when the lock file cannot be opened) only the process lock is taken.
class TombstoneSends {
public:
    TombstoneSends(std::unique_lock<std::mutex> in_process, util::UniqueFd across_processes);

    // For the drain's hold of one tombstone (hold_tombstone_send): whether it goes out now.
    [[nodiscard]] bool clear_to_send() const { return clear_; }

private:
    friend TombstoneSends hold_tombstone_send(const TombstoneEntry& e);
    std::unique_lock<std::mutex> in_process_;
    util::UniqueFd across_processes_;  // the flock's file; none when it could not be opened
    bool clear_ = true;
};

[[nodiscard]] TombstoneSends hold_tombstone_sends();
// The drain's hold of one listed tombstone. It is clear to send while its file is still there
// (not taken back or settled meanwhile) and it is not a deletion of a declined wipe (wipe_mark.hpp),
// whose take-back decides on it; before the first send of a wipe's kind of tombstone its file records "sent"
// (a tombstone whose record cannot be written waits for a later pass).
[[nodiscard]] TombstoneSends hold_tombstone_send(const TombstoneEntry& e);

// In listing order; files that cannot be read or parsed are skipped and stay. A failure to list
// the folder is the error.
[[nodiscard]] util::Result<std::vector<TombstoneEntry>> load_tombstones(const std::filesystem::path& dir);

// The ids that pending tombstones delete: for a case "local-d-<client uuid>", the client uuid
// and the server id; for a server copy its server id (none for a copy no id names); for a vehicle
// its id (none for one deleted only once it lists nothing else: it may stay). Empty on any error.
[[nodiscard]] std::unordered_set<std::string> pending_delete_ids();

// Whether a tombstone queued now deletes this case, named by its client uuid (also through its
// local diagnostic id "local-d-<client uuid>") or by a server id: the files a deletion of it would
// be written to are looked at, not the whole folder, so the cost does not grow with the deletions
// waiting. A file that does not read is no deletion, as for pending_delete_ids. A deletion of the
// case written under another client uuid is not found this way: read pending_delete_ids once
// first where that matters (local_versions.hpp).
[[nodiscard]] bool case_deletion_queued(const std::optional<std::string>& case_client_uuid, std::string_view external_id);

// Whether a deletion of a case's server copy is still queued; false on any error. While one is,
// writers that would bring server rows back (vehicle detail store, full vehicle refresh) hold off.
[[nodiscard]] bool has_pending_remote_case_delete();
[[nodiscard]] bool has_pending_remote_case_delete_in(const std::filesystem::path& outbox);

// How many vehicle tombstones wait, of either kind; 0 when the folder cannot be read.
[[nodiscard]] uint32_t pending_vehicle_delete_count();

}  // namespace cases::sync
