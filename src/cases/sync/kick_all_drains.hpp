#pragma once
// A run of all drains on the calling thread, in the fixed order: vehicle (so that a plate
// change is sent before the cases it holds back), case, delete, problem, media. After the
// delete drain, restored cases that waiting deletions held back are queued once those have
// gone out (restore_queue.hpp), and the case drain runs again for them. A drain busy elsewhere
// returns at once after leaving its rerun request. The run ends by publishing the count of
// queued changes. A call that finds the cloud away arms the next run
// (drain_retry.hpp).
//
// How this joins the rest of the sync engine: sync_states.hpp.

#include <functional>

namespace cases::sync {

void kick_all_drains();

// The same drains started off the calling thread, which never waits for them, on three lanes
// side by side: the record drains (vehicle, case, problem, in that order) on a thread
// "cases-drain-lane", the delete drain on a thread "cases-delete-lane" and the media drain on a
// thread "cases-media-lane", so that a case queued during a long media upload or a long pass of
// deletions (a held request, a wipe) goes out without waiting for it. A record lane that
// delivered a case asks the media and delete lanes for one more run: the case's media and a
// deletion of it wait for its delivery. A delete lane whose deletions let restored cases go
// (restore_queue.hpp) queues them and asks the record lane for one more run. A lane already
// running takes any number of calls as one more run after it, so a burst of calls costs one
// run. A lane counts as a drain pass (drain_passes_running) from the call until its run ends.
void start_all_drains();

// The start of the sync engine, on a worker once per program start: `housekeeping` (the
// start-up housekeeping, housekeeping.hpp), the count of queued changes published for the
// toolbar, then `ready` (what may start drains only once the housekeeping is over: the network
// hook, the wakes of other windows), then one run of all drains on this thread, so that work
// left by an earlier session goes out without waiting for a save or a network change.
void startup_sync_run(const std::function<void()>& housekeeping, const std::function<void()>& ready = {});

}  // namespace cases::sync
