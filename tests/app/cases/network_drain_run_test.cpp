// A burst of network changes against the real drains and the fake cloud: one run of all drains,
// in their order, and the count of queued changes published for the toolbar afterwards.

#include <gtest/gtest.h>

#include <thread>

#include "app/cases/network_sync_kick.hpp"
#include "cases/cloud_fixture.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/kick_all_drains.hpp"
#include "support/deadline.hpp"
#include "support/named_threads.hpp"

namespace {

using namespace std::chrono_literals;

class NetworkDrainRun : public cases_test::CloudTest {};

TEST_F(NetworkDrainRun, TenChangesRunTheDrainsOnce) {
    for (const char* uuid : {"c1", "c2"}) {
        cases::CasePayload p;
        p.client_uuid = uuid;
        p.status = "saved";
        ASSERT_TRUE(cases::sync::enqueue_case_payload(p));
    }
    ASSERT_TRUE(cases::sync::write_tombstone({cases::sync::VehicleTombstone{"veh-9"}}));
    cases::sync::sync_counts().pending_changes.store(99);

    std::atomic<int> runs{0};
    app::SyncKicker kicker(100ms, [&] {
        cases::sync::kick_all_drains();
        runs.fetch_add(1);
    });
    int started = 0;
    for (int i = 0; i < 10; ++i) started += kicker.on_network_change();
    EXPECT_EQ(started, 1);
    // The run is over once its kick has ended; with none pending, nothing starts another.
    ASSERT_TRUE(test_support::wait_until([&] { return runs.load() > 0; }));
    ASSERT_TRUE(test_support::threads_ended("cases-kick-sync"));
    EXPECT_FALSE(kicker.kick_pending());
    EXPECT_EQ(runs.load(), 1);

    std::vector<std::string> seen;
    for (const auto& r : cloud_.requests()) seen.push_back(r.method + " " + r.target);
    EXPECT_EQ(seen, (std::vector<std::string>{"POST /cases", "POST /cases", "DELETE /cases/vehicles/veh-9"}));
    EXPECT_EQ(cases::sync::sync_counts().pending_changes.load(), 0u);
}

}  // namespace
