#pragma once
// The case drain: sends each queued case payload with POST "/cases", records the server's id
// in the delivered-cases map and the mirror, and deletes the file once the server has it.

#include <cstdint>
#include <string_view>

#include "cases/api/account.hpp"
#include "cases/api/sync_error.hpp"
#include "cases/sync/case_payload.hpp"
#include "util/result.hpp"

namespace cases::sync {

// The reply of POST "/cases".
struct CaseAck {
    std::string external_id;
    std::string client_uuid;
    std::string status;

    // An object with the three texts (other keys ignored) or an array of them in this order.
    [[nodiscard]] static util::Result<CaseAck> from_json(std::string_view text);
};

// One POST of a payload (its freshly written JSON text) with the given account. `went_out`, when
// given, is set once any of the request may have left this computer.
[[nodiscard]] api::SyncResult<CaseAck> post_case(const api::CloudAccount& account, const CasePayload& payload,
                                                 bool* went_out = nullptr);

// One pass over the case outbox, in listing order. Skipped and kept: a case whose plate has a
// vehicle plate change still queued, a case the server refuses (400, 409) or answers with
// another 4xx status. A network failure (marked; a reply cut off in transit is one), Auth, 429,
// a 5xx status or an unreadable reply end the pass, and all but Auth arm the retry run
// (drain_retry.hpp). Accepted cases leave the outbox in small batches as the pass goes on. At the
// end, edits of the delivered cases' problems that wait for the problems' server ids start the
// problem drain (start_problem_drain_if_waiting, problem_drain.hpp). Single-flight; a call during
// a pass turns into one more run of all drains on "cases-redrain". Returns how many cases this
// call delivered (0 when the pass ran elsewhere), each settled by the time it returns.
//
// Each case is marked as in flight (case_in_flight.hpp) before the pass looks again whether its
// record is still queued, and is skipped when it is not (deleted since the pass read it). The
// cases go in batches of kUnansweredBatch, each listed on disk before its first POST
// (unanswered_batch.hpp); a case whose POST is given up while the cloud may have stored it is
// recorded as sent without an answer (unanswered_cases.hpp) before its mark goes. A batch whose
// listing cannot be written is not sent and waits for a later run of its own (retry_kept_work).
// A pass that delivered a case whose deletion waits in the delete outbox, or gave one up,
// starts the delete drain ("cases-delete-drain"), whoever started the pass: the deletion waited
// for this answer.
//
// A pass first takes up the listings a pass cut off by the end of its process left
// (adopt_left_batches): at a take-over no start's housekeeping did. A pass that finds records of
// unanswered uploads then queues again, in its newest version, each case that a POST stored late
// may have set back and that no such POST can reach any more (unanswered_resend.hpp), so that it
// goes with the cases queued now. A queued payload that is still the version an unanswered POST
// carried (no save changed it since) is POSTed again only after the cloud was asked what it holds
// (unanswered_gate.hpp); a payload a save changed since goes as it is. One gate, and so one set of
// answers about the cloud's vehicles, serves the whole pass.
uint32_t drain_case_outbox();

}  // namespace cases::sync
