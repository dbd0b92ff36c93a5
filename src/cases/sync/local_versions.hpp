#pragma once
// The one gate every copy of a case fetched from the cloud passes before it is filed into the
// store or shown: the copy an open refreshes, the detail of a vehicle the browser looks at, the
// four case fetches, the download before a wipe, the copy a push takes for a restored case. Each
// of them asks decide() what becomes of the copy: filed, kept out with this computer's version
// shown in its place, or neither (deleted here).
//
// This computer's version of a case stands over a fetched copy while the cloud's may be older:
//   - an upload of the case is queued (case_outbox.hpp);
//   - a save of it is under way in some window: it holds the case (media_hold.hpp) from before it
//     writes the record until its payload is queued;
//   - its upload is in flight in this process (case_in_flight.hpp; in another window a case in
//     flight is still queued);
//   - its deletion waits (delete_outbox.hpp): nothing fetched brings it back;
//   - an upload of it got no answer and its record stands (unanswered_cases.hpp): the cloud may
//     store that older version late, and the record goes only once the newest version is queued
//     again (unanswered_resend.hpp) or no older copy can come any more. The record is looked at
//     by its file's name: one that does not open (damaged, until the next start drops it; one
//     sealed under an earlier data key goes with that key's folders at the start,
//     housekeeping.hpp) still says that an older copy may land, so it keeps a version here that
//     opens; it keeps nothing out where there is none.
// A version that stood when the gate was made (queued, or its upload without an answer) still
// stands over what a reader fetched after that, also once it was delivered meanwhile: the copy
// may have left the cloud before the delivery, and filed now it would set the rows back to it.
// Pictures and clips that wait in the media outbox do not make the case's version stand: its
// payload went, and a copy filed meanwhile keeps them listed in their captures (server_copy.hpp)
// until they go.
//
// A copy of a case whose version stands is still filed where this computer holds no version of
// it that opens (a store made anew, a record that no longer reads): the cloud's copy is then the
// only version there is, and keeping it out would lose it for good once the cloud's copy goes (the
// wipe after the download). While the version stands and one is here, the copy is not filed, and
// what is shown is this computer's.
//
// Ask inside the write transaction that files the copy: a save takes its hold before it writes
// its record, so a save whose record is already in the store is seen here, and one that comes
// later writes over the copy.
//
// The deletions waiting are read once when the gate is made; a deletion queued later is found by
// the file it is written to (case_deletion_queued), so that a long download does not read every
// tombstone again for each case it files.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "cases/mirror/connection.hpp"
#include "cases/model/case_detail.hpp"
#include "cases/sync/vehicle_records.hpp"

namespace cases::sync {

class LocalVersions {
public:
    // The deletions waiting now, and the versions standing now.
    LocalVersions();

    // The deletions waiting now join those read before: for a reader that fetched one detail
    // since, where reading them all again costs little beside the request.
    void read_deletions_again();

    // Whether this computer's version of the case stands over a fetched copy, as above (whether
    // or not a version of it is here: decide() tells the two apart).
    [[nodiscard]] bool stand(std::string_view case_client_uuid, std::string_view external_id) const;

    // What becomes of a fetched copy of the case: every reader that files or shows one asks here,
    // inside the write transaction that would file it.
    enum class Copy : uint8_t {
        File,      // filed: nothing here stands over it, or this computer holds no version of the
                   // case that opens (the copy is then the only version there is)
        KeepHere,  // not filed: this computer's version stands over it and is shown in its place
        Deleted,   // neither filed nor shown: a deletion of the case waits here
    };
    [[nodiscard]] Copy decide(mirror::MirrorConnection& c, std::string_view case_client_uuid,
                              std::string_view external_id) const;

    // Whether a deletion waiting names the case, by client uuid or server id.
    [[nodiscard]] bool being_deleted(const std::optional<std::string>& case_client_uuid,
                                     std::string_view external_id) const;

    // The diagnostics of the detail whose deletion waits leave it.
    void hide_deleted(VehicleDetail& d) const;

    // Inside the transaction that stores the detail, each diagnostic as decide() has it: one
    // deleted here leaves the detail; one kept here is listed as this computer files it, with the
    // fields of the case's diagnostic row here (or, without a row, of the case's record), and
    // leaves this vehicle's detail when that row is filed under another vehicle the cloud named;
    // the others stay as fetched.
    [[nodiscard]] util::Status keep_versions_here(mirror::MirrorConnection& c, VehicleDetail& d) const;

private:
    // The signs above but a deletion waiting.
    [[nodiscard]] bool stands_here(std::string_view case_client_uuid) const;

    std::unordered_set<std::string> deleted_;
    std::unordered_set<std::string> stood_;  // record file ids of the cases standing when made
};

// The case as this computer holds it, by client uuid (as the user last left it, edited_case.hpp);
// nothing when the store does not have it or cannot be read.
[[nodiscard]] std::optional<CaseDetail> version_here(mirror::MirrorConnection& c, std::string_view case_client_uuid);

}  // namespace cases::sync
