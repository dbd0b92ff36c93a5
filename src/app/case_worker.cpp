/*
 * Decides what the frame does with a worker's result, without changing the canvas or the case
 * itself. Each function checks the message's number first, so a stale result, even a failed one,
 * gives an empty answer and no hint.
 */
#include "app/case_worker.hpp"

#include "cases/plate.hpp"

namespace app {

namespace {

using cases::api::SyncError;

}  // namespace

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
    if (m.generation != view.open_generation || !m.result) return out;
    if (m.result->content_hash() == m.hash) return out;
    if (!view.open_case_uuid || *view.open_case_uuid != m.client_uuid || view.drawing_unsaved) return out;
    // An unset pending_local counts as nothing waiting, so the fetched record is applied.
    if (view.pending_local && view.pending_local(m.client_uuid)) return out;
    out.apply = std::move(*m.result);
    return out;
}

std::optional<cases::VehicleSummary> plate_lookup_match(cases::sync::VehicleLookupMessage m, uint64_t current_request) {
    if (m.request != current_request || !m.result) return std::nullopt;
    for (cases::VehicleSummary& v : m.result->vehicles) {
        // Only the vehicle's plate is normalised here; m.plate is compared as it stands, so it
        // must arrive already normalised.
        if (v.plate && cases::normalize_plate(*v.plate) == m.plate) return std::move(v);
    }
    return std::nullopt;
}

}  // namespace app
