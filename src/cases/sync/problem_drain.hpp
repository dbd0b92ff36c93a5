#pragma once
// The drain of the problem outbox (problem_ops.hpp), the fourth of every run of all drains.
//
// An edit of a problem the server has not named yet waits under the problem's local id until
// the cloud has a case of the problem; the drain then asks that vehicle's detail for the
// problem's server id (problem_naming.hpp) and sends the edit under it. Such an edit is kept only
// while a case of its problem can still reach the cloud (problem_cases.hpp): once none is left
// here, or the cloud answers that the problem or its vehicle is gone, the record is dropped with
// a log line, and the mirror keeps the label and status the user gave the problem.

#include <set>
#include <string>

namespace cases::sync {

// One pass (single-flight; a call during a pass turns into one more pass of this drain alone on
// "cases-problem-redrain"): the records under local ids that can no longer go out are dropped,
// those whose problem the cloud has move to its server id, and every record under a server id
// is sent (settle_operation, op_records.hpp). A look-up that fails for one vehicle holds back
// that vehicle's edits alone; one that finds the cloud away or refusing this account ends the
// pass before anything is sent.
void drain_problem_outbox();

// After a case drain pass: when edits of any of these problems (client uuids), whose cases the
// pass delivered, wait under the problem's local id, one pass of the problem drain on a thread
// "cases-problem-op-drain", counted as a drain pass from this call on. Their problem can be
// named now, and nothing else may run the problem drain soon (a save's own drains do not).
void start_problem_drain_if_waiting(const std::set<std::string>& delivered_problem_uuids);

}  // namespace cases::sync
