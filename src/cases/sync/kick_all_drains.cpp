#include "cases/sync/kick_all_drains.hpp"

#include "cases/sync/case_drain.hpp"
#include "cases/sync/media_drain.hpp"
#include "cases/sync/problem_ops.hpp"
#include "cases/sync/vehicle_ops.hpp"

namespace cases::sync {

void kick_all_drains() {
    drain_vehicle_outbox();
    drain_case_outbox();
    // The delete drain runs here, between the case and the problem drains, once the delete
    // outbox has its sender.
    drain_problem_outbox();
    drain_media_outbox();
}

}  // namespace cases::sync
