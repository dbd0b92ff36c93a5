#pragma once
// Whether cases can still reach the cloud: the one place that decides it, for the edits that wait
// for a problem's server id (problem_cases.hpp) and the media that wait for their case's upload
// (media_drain.hpp). A case is on its way while a save holds it (media_hold.hpp), its payload is
// queued (case_outbox.hpp), it is marked to be queued (restore_queue.hpp) or its upload is in
// flight in this process (case_in_flight.hpp); it is there once delivered (delivered.hpp). A case
// that is neither has no way there any more: a wipe took its payload out, or its deletion did.
//
// The looks come in an order that misses no case moving between them: the hold before the queue
// (a save holds its case from before it files it until its payload is queued), the queue and the
// upload before the delivered-cases map (a case leaves the queue, and its upload ends, only once
// its delivery is on record).

#include <optional>
#include <string>
#include <unordered_set>

namespace cases::sync {

struct CaseReach {
    std::unordered_set<std::string> on_its_way;  // client uuids
    std::unordered_set<std::string> delivered;   // also those on their way again

    [[nodiscard]] bool can_reach_cloud(const std::string& case_client_uuid) const {
        return on_its_way.contains(case_client_uuid) || delivered.contains(case_client_uuid);
    }
};

// Where each of `cases` (client uuids) stands. Nothing when the case outbox could not be listed:
// any case may still be on its way then. Blocking: file work, for worker threads.
[[nodiscard]] std::optional<CaseReach> case_reach(const std::unordered_set<std::string>& cases);

}  // namespace cases::sync
