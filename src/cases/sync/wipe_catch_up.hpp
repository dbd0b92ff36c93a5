#pragma once
// What the remote wipe reads, once it has taken up the cases and vehicles it listed, of the
// uploads that may still bring a case of this store to the cloud: the wipe lists once, and a save
// made in another window while the download before it ran may be queued, in flight or sent
// without an answer by then. The wipe waits for the uploads under way to end, takes what they
// left up as well, and lists again, until a look finds nothing new (remote_wipe.hpp).
//
// Where a case's journey stands, as every window leaves it on disk (sync_states.hpp):
//   a save under way     the hold on its case (media_hold.hpp), from before its record is written
//                        until its payload is queued
//   queued               its payload in the case outbox (case_outbox.hpp)
//   in flight            the listing of the batch its pass is sending, "<token>-<n>.batch" in
//                        "cases-unanswered", from before the batch's first POST until the
//                        acknowledgements are journaled (unanswered_batch.hpp); a listing left by
//                        a process that ended is taken up by the window that drains the outboxes,
//                        each of its cases then recorded as sent without an answer
//   sent, no answer      a record in "cases-unanswered" (unanswered_cases.hpp)
//   delivered            its server id in the mirror and the delivered-cases map

#include <chrono>
#include <string>
#include <vector>

#include "cases/mirror/connection.hpp"

namespace cases::sync {

// Whether some window has an upload of a case under way now: a save holds a case, or a pass of
// the case drain has a batch listed. In the window that drains the outboxes, the listings that no
// pass of this process writes were left by a process that ended, and are taken up first: their
// cases are recorded as sent without an answer, not counted as under way. Elsewhere a listing
// counts as under way until the window that drains takes it up.
[[nodiscard]] bool uploads_under_way();

// Waits until no upload is under way (uploads_under_way) or `until` has come: false when the
// time came first. Looks every 50 ms, on the calling worker.
[[nodiscard]] bool wait_for_uploads(std::chrono::steady_clock::time_point until);

// The cases here without a server id whose upload went out and got no answer (a record in
// "cases-unanswered"): the cloud may hold a copy of each that no id here names. Client uuids.
[[nodiscard]] std::vector<std::string> local_cases_sent_unanswered(mirror::MirrorConnection& c);

}  // namespace cases::sync
