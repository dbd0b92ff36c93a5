/*
 * Turns a worker's answer into a change of the browser's state. An answer whose generation is not
 * the current one is dropped first, so it can touch neither the rows nor a running wait. Success
 * installs rows; a rate limit starts a growing wait; other errors show only when no stored copy
 * can stand in.
 */
#include "app/browser/results.hpp"

#include <algorithm>
#include <limits>

#include "app/browser/rows.hpp"

namespace app {

namespace {

using cases::api::SyncError;

void show_failure(ui::OpenCaseDialog& d, const SyncError& e) {
    // Ends the back-off: the next rate limit waits 5 seconds again.
    d.retry_at.reset();
    d.rate_limit_attempts = 0;
    d.load_state = e.kind == SyncError::Kind::Network ? ui::LoadState::Offline : ui::LoadState::Error;
}

}  // namespace

double rate_limit_wait(uint32_t attempts) {
    // The cap also keeps the shift within 32 bits: 4 gives 5 * 16 = 80, cut to 60.
    const uint32_t power = std::min<uint32_t>(attempts, 4);
    return std::min(5.0 * static_cast<double>(1u << power), 60.0);
}

void start_rate_limit_wait(ui::OpenCaseDialog& d, double now) {
    // Uses the count before it is raised, so a count of 0 waits 5 seconds and the next limit 10.
    d.retry_at = now + rate_limit_wait(d.rate_limit_attempts);
    if (d.rate_limit_attempts < std::numeric_limits<uint32_t>::max()) ++d.rate_limit_attempts;
    d.load_state = ui::LoadState::RateLimited;
}

void apply_vehicle_list_result(ui::OpenCaseDialog& d, cases::sync::VehicleListResultMessage m,
                               uint64_t current_generation, double now) {
    if (m.request != current_generation) return;
    if (m.result) {
        d.set_vehicles(vehicle_rows(std::move(*m.result)));
        return;
    }
    const SyncError& e = m.result.error();
    if (e.kind == SyncError::Kind::RateLimited) {
        start_rate_limit_wait(d, now);
    } else if (!m.cached_rows.empty()) {
        d.set_vehicles(vehicle_rows(std::move(m.cached_rows)));
    } else {
        show_failure(d, e);
    }
}

void apply_vehicle_detail_result(ui::OpenCaseDialog& d, cases::sync::VehicleDetailLoadedMessage m,
                                 uint64_t current_generation, double now) {
    if (m.generation != current_generation) return;
    if (m.result) {
        d.set_problems(problem_rows(std::move(*m.result)));
        return;
    }
    const SyncError& e = m.result.error();
    if (e.kind == SyncError::Kind::RateLimited) {
        start_rate_limit_wait(d, now);
    } else if (!m.had_cached) {
        show_failure(d, e);
    }
}

}  // namespace app
