#pragma once
// Hands the cases that exist only in the local mirror (no server id) to the sync engine. What it
// sends is not the user's save of this moment (a restored case, a case saved here while storage
// was local-only), so the cloud is asked first whether it holds each case already, the cheapest
// way that can tell (push_answers.hpp): a case the cloud lacks becomes a case payload in the case
// outbox, with its vehicle and its problem's label as the mirror's rows hold them
// (mirror/edited_case.hpp), and its local-only cached media are staged for upload; a case the
// cloud holds is not sent, and this computer takes the cloud's copy of it (push_take.hpp, through
// the gate of local_versions.hpp), but for a restored case whose backup says its version waited to
// upload (restored_cases.hpp): that version goes over a copy that still shows the version last
// delivered (upload_state.hpp), with only the media that waited, and the cloud's copy stands where
// another version was saved elsewhere since, with a log line naming the case. While the cloud
// cannot tell, the case stays here, marked for a later push (restore_queue.hpp). A problem the
// server has not named that was resolved here gets its status change queued before its case. A
// resolution that a backup brought is sent only for a problem the cloud answered it does not
// hold; where it holds the problem, its status and notes stand, and while it cannot tell, the
// problem's cases stay marked for a later push (restored_status.hpp). On request it first asks the
// server for every case the mirror believes synced and turns those the server no longer knows
// (404) back into local-only cases, queued in the same pass. Nothing is done while deletions of
// server copies or vehicles still wait after one pass of the delete drain (they would remove what
// is pushed). Whoever calls it holds the push's turn (push_turn.hpp): one push at a time in every
// window.

#include <cstdint>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "cases/mirror/connection.hpp"
#include "cases/model/case_detail.hpp"
#include "cases/sync/case_payload.hpp"
#include "util/channel.hpp"

namespace cases::sync {

struct PushDone {
    uint32_t cases_queued = 0;
    uint32_t media_staged = 0;
    uint32_t failed = 0;      // outbox writes that failed; unknown cases whose row did not reset
    uint32_t unverified = 0;  // cases with a server id whose check failed or was skipped
    uint32_t taken_from_cloud = 0;  // local cases the cloud held already: its copy taken, nothing sent
    friend bool operator==(const PushDone&, const PushDone&) = default;
};
struct PushDeferred {
    friend bool operator==(const PushDeferred&, const PushDeferred&) = default;
};
using PushReport = std::variant<PushDone, PushDeferred>;

// The local cases a push leaves where they are this time. Called on the push's mirror connection
// inside the read that lists the local cases, so that what it reads and the listing see the same
// commits: a case written together with what holds it back is either in neither or held back.
using HeldBack = std::function<std::set<std::string>(mirror::MirrorConnection&)>;

// Blocking: requests and file work on the calling thread. `on_queued`, when set, gets the client
// ids of each page of cases once their payloads are in the case outbox and their media staged,
// and then those whose cloud copy was taken in their place. `held_back`, when set, names local
// cases not to queue in this pass.
[[nodiscard]] PushReport push_local_cases(bool check_remote,
                                          const std::function<void(std::span<const std::string>)>& on_queued = {},
                                          const HeldBack& held_back = {});

// The mirror's cases with a non-empty server id, each with that id, as the user last left them
// (edited_case.hpp).
[[nodiscard]] std::vector<std::pair<std::string, CaseDetail>> remote_cases_to_verify();

// The payload that queues a local-only case: status "saved", the problem by its client uuid with
// the case's label, captures without their media references.
[[nodiscard]] CasePayload payload_of_local_case(const CaseDetail& d);

// The body of the thread "cases-promote-local": the push with remote checking in its turn, its
// report to the user interface, then (unless deferred) a run of all drains.
void storage_to_cloud_worker(util::Sender<PushReport> reports);

}  // namespace cases::sync
