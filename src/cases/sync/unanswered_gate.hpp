#pragma once
// The gate into the cloud for a version that an upload without an answer carried. Such an upload
// may have been stored late, and another computer may have saved the case after that: a version
// that is not the user's save of this moment goes only over the copy this computer made, after
// the cloud was asked what it holds. Every send of one passes here: the retry of a queued payload
// that no save changed since an upload of it got no answer (case_drain.hpp; the cases of a
// listing taken up at a start or a take-over are of this kind, unanswered_batch.hpp), and the
// resend after the bound (unanswered_resend.hpp). A payload a save changed since is the user's
// save of this moment: it goes as it is.
//
// The cloud is asked where it files the case (cloud_case_lookup.hpp), with the answers shared by
// every case one pass asks about (vehicle_asks.hpp). It holds
//   a version one of those uploads carried: the fields the vehicle's detail lists are those of one
//     of them (version_mark.hpp), and each capture that upload carried shows the drawing it
//     carried, as the case's own detail lists it (fetched only when the fields match and the
//     upload carried captures). A record that kept no marks (the release before wrote none)
//     cannot tell, and takes any copy for one;
//   another version: saved elsewhere since (or, for the resend, the later save delivered from
//     here). It stands here and in the cloud: its server id is journaled, the queued payload goes
//     (compared and deleted under the outbox's lock, so that a save made meanwhile stays and goes),
//     the record goes, the copy is filed into the store through the gate into the store
//     (local_versions.hpp), and the log names the case;
//   none;
//   or the cloud cannot tell: nothing changes, and a later run asks again (the run for a cloud
//     away that a failed connection arms, else a run of kept work: drain_retry.hpp). A failure
//     that says nothing of one vehicle (the connection, the login, a request to slow down) leaves
//     the rest of the pass's questions unasked.
// Blocking; the drain's thread only, one gate per pass.

#include <optional>

#include "cases/api/sync_error.hpp"
#include "cases/mirror/connection.hpp"
#include "cases/model/case_detail.hpp"
#include "cases/sync/case_in_flight.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/cloud_case_lookup.hpp"
#include "cases/sync/unanswered_cases.hpp"
#include "cases/sync/vehicle_asks.hpp"

namespace cases::sync {

// Whether `queued` is a version one of the record's unanswered uploads carried, no save having
// changed it since: its fields and drawings those of one of them, or, for a mark kept without
// drawings, its fields.
[[nodiscard]] bool carried_by_unanswered_upload(const UnansweredCase& record, const CasePayload& queued);

struct CloudHolding {
    enum class Kind : uint8_t { Carried, Other, None, Unknown };
    Kind kind = Kind::Unknown;
    std::optional<CloudCopy> copy;     // with Carried and Other
    std::optional<CaseDetail> detail;  // the copy's own detail, when it was fetched to compare
};

class UnansweredGate {
public:
    // What the cloud holds of the record's case now; with Unknown the reason is logged.
    [[nodiscard]] CloudHolding ask(const UnansweredCase& record);

    // The queued payload of a case with the record: whether it is POSTed now. A payload no save
    // changed since goes where the cloud holds a version those uploads carried, or none; where it
    // holds another, that version stands (let_cloud_version_stand, the in-flight mark let go before
    // the copy is filed); where it cannot tell, the payload stays for a later run.
    [[nodiscard]] bool retry_goes(const UnansweredCase& record, const CaseOutboxEntry& queued,
                                  CaseUploadMarkInProcess& in_flight);

    // The cloud holds another version (`held` as ask answered): it stands, as above. `queued` is
    // the case's payload as read, when one waits; `in_flight` goes before the copy is filed. False
    // when nothing changed: the copy could not be fetched, or a save since waits to go.
    bool let_cloud_version_stand(const UnansweredCase& record, const CloudHolding& held,
                                 const CaseOutboxEntry* queued, CaseUploadMarkInProcess in_flight = {});

    // The store, opened once for the pass; nullptr when it does not open.
    [[nodiscard]] mirror::MirrorConnection* mirror();

private:
    VehicleAsks asks_;
    std::optional<api::SyncError> away_;
    std::optional<mirror::MirrorConnection> mirror_;
    bool mirror_tried_ = false;
};

}  // namespace cases::sync
