/*
 * Runs the browser's vehicle reads on threads named "cases-read", so that the frame does not wait
 * for them. The list and detail jobs are detached and answer through the sender they are given,
 * while the mirror's detail read is returned as a job the caller holds. The request's generation
 * goes along with each.
 */
#include "app/browser/jobs.hpp"

#include <thread>

#include "cases/mirror/vehicle_detail.hpp"
#include "cases/mirror/vehicle_list.hpp"

namespace app {

namespace {

void start(std::function<void()> body) {
    std::thread t = util::spawn_named("cases-read", std::move(body));
    if (t.joinable()) t.detach();
}

}  // namespace

MirrorDetailRead start_mirror_detail_read(uint64_t generation, std::string vehicle_id,
                                          cases::mirror::SharedConnection mirror) {
    // The id is copied here because the job below takes the original by move; moving it here would
    // leave the worker without it.
    MirrorDetailRead read{generation, vehicle_id, {}};
    read.job = util::BackgroundJob<util::Result<std::optional<cases::VehicleDetail>>>::start(
        "cases-read", [mirror = std::move(mirror), id = std::move(vehicle_id)] {
            return util::Result<std::optional<cases::VehicleDetail>>(cases::mirror::load_vehicle_detail(mirror, id));
        });
    return read;
}

void spawn_vehicle_list_job(cases::sync::CaseUiSender tx, VehicleListLoad request) {
    start([tx = std::move(tx), r = std::move(request)]() mutable {
        // The mirror's rows are read here, off the frame: they are shown only when the cloud
        // cannot answer, or alone in local-only storage.
        const std::optional<std::string_view> filter =
            r.search.empty() ? std::nullopt : std::optional<std::string_view>(r.search);
        // The filter is a view into r.search, so this read has to finish before the search is
        // moved on below.
        std::vector<cases::VehicleSummary> local = cases::mirror::list_vehicles(r.mirror, filter);
        if (r.local_only) {
            (void)tx.send(cases::sync::VehicleListResultMessage{r.generation, {}, std::move(local)});
            // Asked for after the send, so that the frame it brings finds the message waiting.
            util::request_repaint();
            return;
        }
        cases::sync::apply_vehicle_list(tx, r.generation, std::move(r.search), std::move(local), r.mirror);
    });
}

void spawn_vehicle_detail_job(cases::sync::CaseUiSender tx, VehicleDetailLoad request) {
    start([tx = std::move(tx), r = std::move(request)]() mutable {
        cases::sync::vehicle_detail_job(tx, r.generation, std::move(r.vehicle_id), r.mirror, r.shown_locally);
    });
}

}  // namespace app
