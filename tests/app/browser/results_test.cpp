// The case worker's answers to the browser's loads: rows installed, stale answers dropped,
// rate limits waited out, failures shown unless rows from the mirror can stand in.

#include <gtest/gtest.h>

#include "app/browser/results.hpp"
#include "i18n/messages.hpp"

namespace {

using cases::api::SyncError;
using ui::LoadState;

// Fills in the kind alone; the other fields keep their defaults, so the expected states below
// follow from the kind.
SyncError error(SyncError::Kind kind) {
    SyncError e;
    e.kind = kind;
    return e;
}

cases::VehicleSummary summary(std::string id, std::string plate) {
    cases::VehicleSummary v;
    v.external_id = std::move(id);
    v.plate = std::move(plate);
    return v;
}

// Builds an answer whose fetch failed: the generation it was asked under, the rows the mirror had,
// and the error in place of the fetched list.
cases::sync::VehicleListResultMessage list_failure(uint64_t gen, SyncError::Kind kind,
                                                   std::vector<cases::VehicleSummary> cached = {}) {
    return {gen, std::move(cached), std::unexpected(error(kind))};
}

TEST(BrowserResults, RateLimitWaitsDoubleUpToAMinute) {
    ui::OpenCaseDialog d;
    // The wait doubles from 5 seconds and is capped: a fifth step would give 80, so it stays at
    // 60. One dialog goes through the whole loop because the attempt count lives in it.
    const double expected[] = {5, 10, 20, 40, 60, 60};
    for (double wait : expected) {
        app::apply_vehicle_list_result(d, list_failure(1, SyncError::Kind::RateLimited), 1, 100.0);
        EXPECT_EQ(d.load_state, LoadState::RateLimited);
        EXPECT_DOUBLE_EQ(*d.retry_at, 100.0 + wait);
    }
    // At its largest value the count must stay put; wrapping to 0 would make a long run of
    // refusals look like a fresh start.
    d.rate_limit_attempts = std::numeric_limits<uint32_t>::max();
    app::start_rate_limit_wait(d, 0.0);
    EXPECT_EQ(d.rate_limit_attempts, std::numeric_limits<uint32_t>::max());
    // A good answer ends the wait.
    app::apply_vehicle_list_result(d, {1, {}, std::vector{summary("v", "ABC")}}, 1, 0.0);
    EXPECT_EQ(d.load_state, LoadState::Ready);
    EXPECT_EQ(d.rate_limit_attempts, 0u);
    EXPECT_FALSE(d.retry_at);
}

TEST(BrowserResults, ListFailuresFallBackToTheMirrorRows) {
    i18n::messages::set_locale("en");
    // With a mirror row, network and auth failures both end in Ready. Without one the kind
    // decides: Network gives Offline, Server gives Error.
    struct Case {
        SyncError::Kind kind;
        bool cached;
        LoadState state;
        size_t rows;
    } cases[] = {
        {SyncError::Kind::Network, true, LoadState::Ready, 1},
        {SyncError::Kind::Network, false, LoadState::Offline, 0},
        {SyncError::Kind::Server, false, LoadState::Error, 0},
        {SyncError::Kind::Auth, true, LoadState::Ready, 1},
    };
    for (const auto& c : cases) {
        ui::OpenCaseDialog d;
        d.load_state = LoadState::Loading;
        std::vector<cases::VehicleSummary> cached;
        if (c.cached) cached.push_back(summary("v", "ABC"));
        app::apply_vehicle_list_result(d, list_failure(4, c.kind, cached), 4, 0.0);
        EXPECT_EQ(d.load_state, c.state);
        EXPECT_EQ(d.vehicles.size(), c.rows);
    }
}

TEST(BrowserResults, StaleAnswersAreDroppedAndDetailFailuresKeepTheMirrorView) {
    ui::OpenCaseDialog d;
    d.load_state = LoadState::Loading;
    // The answer carries generation 3 while the dialog is at 4, so even a good list must change
    // neither the rows nor the Loading state, which belongs to the newer request.
    app::apply_vehicle_list_result(d, {3, {}, std::vector{summary("v", "ABC")}}, 4, 0.0);
    EXPECT_TRUE(d.vehicles.empty());
    EXPECT_EQ(d.load_state, LoadState::Loading);

    cases::VehicleDetail detail;
    detail.external_id = "veh";
    app::apply_vehicle_detail_result(d, {3, false, detail}, 4, 0.0);
    EXPECT_FALSE(d.vehicle_open);
    app::apply_vehicle_detail_result(d, {4, false, detail}, 4, 0.0);
    EXPECT_TRUE(d.vehicle_open);
    // The accepted detail holds no problems, so the vehicle opens as Empty, not Ready.
    EXPECT_EQ(d.load_state, LoadState::Empty);

    // Shown from the mirror: a failure changes nothing, a rate limit still waits.
    d.load_state = LoadState::Ready;
    app::apply_vehicle_detail_result(d, {5, true, std::unexpected(error(SyncError::Kind::Network))}, 5, 0.0);
    EXPECT_EQ(d.load_state, LoadState::Ready);
    app::apply_vehicle_detail_result(d, {5, true, std::unexpected(error(SyncError::Kind::RateLimited))}, 5, 0.0);
    EXPECT_EQ(d.load_state, LoadState::RateLimited);
    // With the flag false nothing from the mirror is on show, so the same network failure that
    // left Ready alone above now becomes Offline.
    app::apply_vehicle_detail_result(d, {6, false, std::unexpected(error(SyncError::Kind::Network))}, 6, 0.0);
    EXPECT_EQ(d.load_state, LoadState::Offline);
}

}  // namespace
