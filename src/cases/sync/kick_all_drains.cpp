#include "cases/sync/kick_all_drains.hpp"

#include "cases/sync/case_drain.hpp"
#include "cases/sync/delete_drain.hpp"
#include "cases/sync/media_drain.hpp"
#include "cases/sync/outbox_scan.hpp"
#include "cases/sync/problem_ops.hpp"
#include "cases/sync/restore_queue.hpp"
#include "cases/sync/vehicle_ops.hpp"

namespace cases::sync {

void kick_all_drains() {
    drain_vehicle_outbox();
    drain_case_outbox();
    drain_delete_outbox();
    // Restored cases that deletions held back go out in this run once those deletions are gone.
    if (queue_restored_cases_if_unblocked() > 0) drain_case_outbox();
    drain_problem_outbox();
    drain_media_outbox();
    // The toolbar shows what is still queued; this thread is a worker, so it counts here.
    publish_pending_changes();
}

void startup_sync_run(const std::function<void()>& housekeeping) {
    if (housekeeping) housekeeping();
    publish_pending_changes();
    kick_all_drains();
}

}  // namespace cases::sync
