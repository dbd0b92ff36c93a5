/*
 * Runs the mirror reads for the frame on workers and decides whether an answer that comes back may
 * still be used. The start functions return at once with a job that carries its request number.
 * The outcome functions compare such numbers with the current ones, so a late answer yields an
 * empty result. They change no state themselves; the caller applies what they return.
 */
#include "app/cases/worker.hpp"

#include "app/cases/open.hpp"
#include "app/cases/save_form_lookup.hpp"
#include "cases/mirror/vehicle_detail.hpp"
#include "cases/plate.hpp"

namespace app {

namespace {

using cases::api::SyncError;

}  // namespace

CachedCaseRead start_cached_case_read(const cases::mirror::SharedConnection& mirror, std::string id,
                                      uint64_t generation) {
    // `id` is copied here before the capture below moves it away; the plate read does the same.
    CachedCaseRead read{id, generation, {}};
    read.job = util::BackgroundJob<util::Result<std::optional<cases::CaseDetail>>>::start(
        "cases-read", [mirror, id = std::move(id)] {
            return util::Result<std::optional<cases::CaseDetail>>(find_case_detail(mirror, id));
        });
    return read;
}

PlateRead start_plate_read(const cases::mirror::SharedConnection& mirror, std::string plate, uint64_t request) {
    PlateRead read{plate, request, {}};
    read.job = util::BackgroundJob<util::Result<PlateMatch>>::start("cases-read", [mirror, plate = std::move(plate)] {
        PlateMatch match;
        match.vehicle = find_vehicle_by_plate(mirror, plate);
        if (match.vehicle) {
            // Without a stored detail `problems` stays unset, which differs from an empty list.
            if (auto detail = cases::mirror::load_vehicle_detail(mirror, match.vehicle->external_id)) {
                match.problems = std::move(detail->problems);
            }
        }
        return util::Result<PlateMatch>(std::move(match));
    });
    return read;
}

CaseResultOutcome case_fetched_outcome(cases::sync::CaseDetailMessage m, const OpenCaseView& view) {
    CaseResultOutcome out;
    if (m.generation != view.open_generation) return out;
    if (m.result) {
        out.apply = std::move(*m.result);
    } else {
        out.hint = m.result.error().kind == SyncError::Kind::Network ? "open-case-offline-uncached" : "open-case-load-failed";
    }
    return out;
}

CaseResultOutcome case_refreshed_outcome(cases::sync::CaseRefreshMessage m, const OpenCaseView& view) {
    CaseResultOutcome out;
    // With open 7 edited, a refresh numbered 7 is dropped; after a new open, refresh 8 passes this
    // line.
    if (m.generation != view.open_generation || m.generation == view.edited_open || !m.result || m.stale) return out;
    // An unchanged record is not put onto the canvas again.
    if (m.result->content_hash() == m.hash) return out;
    if (!view.open_case_uuid || *view.open_case_uuid != m.client_uuid || view.drawing_unsaved) return out;
    if (m.pending_local) return out;
    out.apply = std::move(*m.result);
    return out;
}

// Vehicles without a plate are skipped. `m` is taken by value, so the match can be moved out of
// it.
std::optional<cases::VehicleSummary> plate_lookup_match(cases::sync::VehicleLookupMessage m, uint64_t current_request) {
    if (m.request != current_request || !m.result) return std::nullopt;
    for (cases::VehicleSummary& v : m.result->vehicles) {
        if (v.plate && cases::normalize_plate(*v.plate) == m.plate) return std::move(v);
    }
    return std::nullopt;
}

}  // namespace app
