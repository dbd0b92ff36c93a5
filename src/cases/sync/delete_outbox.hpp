#pragma once
// The delete outbox "cases-delete-outbox": one plain JSON tombstone per deletion whose cloud side
// is still to be sent (a media item, a case, the server copy of a case kept locally, a vehicle).
// The caller makes the local side of the deletion itself; the delete drain sends the tombstones
// and removes their files. While a tombstone waits, readers of server lists ask which ids are
// being deleted, so that a list fetched meanwhile does not bring the deleted items back.
//
// File: "<prefix><record_file_id of the id>.json" with the prefix "m-",
// "c-", "cr-" or "v-"; written through "<stem>.json.tmp" and a rename. A later tombstone for the
// same thing replaces the earlier one.
//
// The tombstones a remote wipe writes (a case's server copy, a vehicle) name that wipe (its mark,
// wipe_mark.hpp), so that a user's choice that drops the mark of a wipe cut off can take back what
// that wipe queued and leave the user's own deletions.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "util/result.hpp"

namespace cases::sync {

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
    friend bool operator==(const CaseTombstone&, const CaseTombstone&) = default;
};
struct CaseRemoteOnlyTombstone {
    std::string case_client_uuid;
    std::string case_external_id;
    std::optional<std::string> wipe;  // the wipe that queued it
    friend bool operator==(const CaseRemoteOnlyTombstone&, const CaseRemoteOnlyTombstone&) = default;
};
struct VehicleTombstone {
    std::string external_id;
    std::optional<std::string> wipe;  // the wipe that queued it; none for the user's own deletion
    friend bool operator==(const VehicleTombstone&, const VehicleTombstone&) = default;
};

struct Tombstone {
    std::variant<MediaTombstone, CaseTombstone, CaseRemoteOnlyTombstone, VehicleTombstone> v;
    friend bool operator==(const Tombstone&, const Tombstone&) = default;

    // Compact: "target" first, then every field in order (an absent server id as null; the wipe
    // only when there is one, so that other readers see the form they always saw).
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
// Takes back a tombstone that write_tombstone wrote: its file removed when it is still there (a
// pass of the delete drain may have settled it already). Errors are ignored.
void withdraw_tombstone(const Tombstone& t);

// The wipe that queued the tombstone; none for every other.
[[nodiscard]] std::optional<std::string> wipe_of(const Tombstone& t);

// Held while the delete drain looks at a tombstone's file, sends it and settles it, and by whoever
// must not meet that halfway: the remote wipe as it queues the deletion of a case's server copy
// and clears the case's server id, and the withdrawal of a wipe's tombstones. A tombstone whose
// file is gone by the time the drain holds it is not sent.
[[nodiscard]] std::unique_lock<std::mutex> hold_tombstone_sends();

// In listing order; files that cannot be read or parsed are skipped and stay. A failure to list
// the folder is the error.
[[nodiscard]] util::Result<std::vector<TombstoneEntry>> load_tombstones(const std::filesystem::path& dir);

// The ids that pending tombstones delete: for a case "local-d-<client uuid>", the client uuid
// and the server id; for a server copy its server id; for a vehicle its id. Empty on any error.
[[nodiscard]] std::unordered_set<std::string> pending_delete_ids();

// Whether a deletion of a case's server copy is still queued; false on any error. While one is,
// writers that would bring server rows back (vehicle detail store, full vehicle refresh) hold off.
[[nodiscard]] bool has_pending_remote_case_delete();
[[nodiscard]] bool has_pending_remote_case_delete_in(const std::filesystem::path& outbox);

// How many vehicle tombstones wait; 0 when the folder cannot be read.
[[nodiscard]] uint32_t pending_vehicle_delete_count();

}  // namespace cases::sync
