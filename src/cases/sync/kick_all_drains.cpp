#include "cases/sync/kick_all_drains.hpp"

#include <thread>

#include "cases/sync/case_drain.hpp"
#include "cases/sync/delete_drain.hpp"
#include "cases/sync/drain_gate.hpp"
#include "cases/sync/media_drain.hpp"
#include "cases/sync/outbox_scan.hpp"
#include "cases/sync/problem_drain.hpp"
#include "cases/sync/restore_queue.hpp"
#include "cases/sync/vehicle_ops.hpp"
#include "util/background_job.hpp"
#include "util/logging.hpp"

namespace cases::sync {
namespace {

void run_record_drains() {
    drain_vehicle_outbox();
    drain_case_outbox();
    drain_delete_outbox();
    // Restored cases that deletions held back go out in this run once those deletions are gone.
    if (queue_restored_cases_if_unblocked() > 0) drain_case_outbox();
    drain_problem_outbox();
}

// A thread of drains that start_all_drains starts, single-flight through a gate of its own. The
// gate sends: a lane counts among the drain passes, and in a window that does not drain it
// wakes the window that does. Plain data, never destroyed: lane threads are detached.
struct DrainLane {
    DrainGate gate;
    const char* thread;
    void (*run)();
};

void run_record_lane();
void run_delete_lane();

DrainLane g_record_lane{{}, "cases-drain-lane", run_record_lane};
DrainLane g_delete_lane{{}, "cases-delete-lane", run_delete_lane};
DrainLane g_media_lane{{}, "cases-media-lane", drain_media_outbox};

void lane_pass(DrainLane& lane);

// Runs the lane's drains for a caller that owns the lane's pass, and leaves the pass on every
// way out; requests that came meanwhile give one more pass on a thread of its own.
void run_owned(DrainLane& lane) {
    struct Leave {
        DrainLane& lane;
        ~Leave() {
            lane.gate.leave(lane.thread, [&l = lane] { lane_pass(l); });
        }
    } leave{lane};
    lane.run();
}

void lane_pass(DrainLane& lane) {
    if (lane.gate.enter()) run_owned(lane);
}

void request(DrainLane& lane) {
    // The pass is taken here, so a burst of requests starts one thread, not one each.
    if (!lane.gate.enter()) return;
    std::thread t = util::spawn_named(lane.thread, [&lane] { run_owned(lane); });
    if (t.joinable()) {
        t.detach();
        return;
    }
    util::logger("cases::sync").warn("drains not started: no thread {}", lane.thread);
    lane.gate.leave(lane.thread, [&lane] { lane_pass(lane); });
}

void run_record_lane() {
    drain_vehicle_outbox();
    // The media drain sends an item only once its case is delivered and no longer queued, and a
    // deletion of a case without a server id waits for its delivery: after a delivery both lanes
    // pass again (a lane that runs now takes it as its one more pass).
    if (drain_case_outbox() > 0) {
        request(g_media_lane);
        request(g_delete_lane);
    }
    drain_problem_outbox();
}

void run_delete_lane() {
    drain_delete_outbox();
    // Restored cases that deletions held back go out once those deletions are gone.
    if (queue_restored_cases_if_unblocked() > 0) request(g_record_lane);
}

}  // namespace

void kick_all_drains() {
    run_record_drains();
    drain_media_outbox();
    // The toolbar shows what is still queued; this thread is a worker, so it counts here.
    publish_pending_changes();
}

void start_all_drains() {
    request(g_record_lane);
    request(g_delete_lane);
    request(g_media_lane);
}

void startup_sync_run(const std::function<void()>& housekeeping, const std::function<void()>& ready) {
    if (housekeeping) housekeeping();
    publish_pending_changes();
    if (ready) ready();
    kick_all_drains();
}

}  // namespace cases::sync
