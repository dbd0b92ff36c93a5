#pragma once
// The delete drain: sends the tombstones of the delete outbox as DELETE requests, one at a time
// in listing order but the vehicles' after all others (the server deletes a vehicle's cases with
// it, and would answer theirs 404), and removes each tombstone once its deletion is settled. A
// case waits while it is still queued for upload or its upload is in flight (the upload makes a
// copy), and needs no request when it never reached the server. A case whose upload went out and
// got no answer (unanswered_cases.hpp) may be in the cloud with no id here, or come there later:
// the copy known by its id goes at once, and the tombstone waits until the cloud can no longer
// store a copy from that upload, with a run of this drain of its own set for then; the cloud is
// then asked for the case (cloud_case_lookup.hpp) and the copy it names is deleted; the tombstone
// goes only once the cloud says it holds none. The look-ups of one pass share the cloud's answers
// about its vehicles (vehicle_asks.hpp): each vehicle is asked once a pass, however many cases
// are looked for. The vehicle a copy so found was listed under goes too, for a wipe's deletion
// and for a case deleted with its vehicle known here alone (that one only once it lists nothing
// else): its deletion is queued as a tombstone of its own and sent by the same pass, after the
// copies. The deletion of the cloud copy of a case kept here
// (a wipe's, with the copy's server id or without one) waits and asks alike for a case with such
// a record, and settles at once for one without. Each pass first takes up the listings of case
// drain passes cut off by the end of their process (unanswered_batch.hpp). One pass runs at a
// time in the process: a
// call during a pass waits for it to end, then lists the folder again, so a tombstone is sent by
// one pass only (a remote wipe's pass and a start's run of every drain would otherwise send the
// same ones side by side). A case's server copy deleted also takes away the server id the case
// may still have here (a wipe cut off before it cleared that id would queue the deletion
// again); a deleted case's copy takes its pair out of the delivered-cases map and its record as
// sent without an answer.
//
//   accepted, 404, 410, nothing to delete  Done      file removed, failure mark cleared
//   refused (400, 409)                     SetAside  file moved to "rejected/" and counted with
//                                                    the refused edits (the local side is done)
//   another 4xx answer                     Kept      file kept, pass goes on (it concerns this
//                                                    deletion alone)
//   case queued or its upload in flight    waiting   file kept, pass goes on
//   sent without an answer, and the cloud  waiting   file kept, pass goes on, a run of its
//   may still store it                               own once the cloud no longer can
//   sent without an answer, and the cloud  waiting   file kept, pass goes on, a later pass
//   cannot tell now whether it holds it              asks again (a failure of the connection,
//                                                    the login or a request to slow down is
//                                                    Failed)
//   anything else                          Failed    file kept, pass ends; a network, rate-limit
//                                                    or server failure marks the cloud
//                                                    unreachable, a missing or refused login
//                                                    does not

#include <optional>
#include <string>
#include <variant>

#include "cases/api/sync_error.hpp"

namespace cases::sync {

struct DeleteDone {};
struct DeleteSetAside {
    std::string message;
};
struct DeleteKept {
    std::string message;
};
struct DeleteFailed {
    std::string message;
    bool auth = false;  // no token or login refused: no sign of an unreachable cloud
};
using DeleteOutcome = std::variant<DeleteDone, DeleteSetAside, DeleteKept, DeleteFailed>;

[[nodiscard]] DeleteOutcome delete_outcome(const api::SyncResult<void>& result);

// The refused tombstones set aside in the outbox's "rejected" folder; 0 when it cannot be read.
[[nodiscard]] uint32_t rejected_delete_count();

// One pass on the calling thread, after the pass running elsewhere in the process has ended. In
// a window that does not drain, it wakes the one that does (outbox_owner.hpp) instead.
void drain_delete_outbox();

// What a thread of its own that runs the delete drain after a deletion does: one pass; when the
// pass lets restored cases go (the deletions that held them back are gone), they are queued and
// all drains run; then the pending count is published. In a window that does not drain, the
// pass wakes the one that does, which queues the restored cases.
void delete_drain_thread_body();

// delete_drain_thread_body on a detached thread of that name ("cases-delete-drain",
// "media-delete-drain"); a thread that cannot start is given up.
void run_delete_drain_thread(const char* name);

}  // namespace cases::sync
