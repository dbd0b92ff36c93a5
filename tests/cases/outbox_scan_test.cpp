// The outbox scan publishes what the toolbar shows of the sync state. The frame loop idles
// between inputs, so a scan that changes a published value wakes it; one that finds the same
// values does not, so the idle program stays idle.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "cases/sync/case_outbox.hpp"
#include "cases/sync/outbox_scan.hpp"
#include "cloud_fixture.hpp"
#include "settings/store.hpp"
#include "util/repaint.hpp"

namespace {

namespace sync = cases::sync;

class OutboxScan : public cases_test::CloudTest {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        settings::update([](settings::Settings& s) { s.case_storage_mode = settings::CaseStorageMode::CloudSync; });
        // Only this test's thread is counted: a worker of another test may still wake the loop.
        util::set_repaint_callback([this, self = std::this_thread::get_id()] {
            if (std::this_thread::get_id() == self) wakes_.fetch_add(1);
        });
    }
    void TearDown() override {
        util::set_repaint_callback(nullptr);
        settings::update([](settings::Settings& s) { s.case_storage_mode.reset(); });
        sync::sync_counts().no_account.store(false);
        CloudTest::TearDown();
    }

    std::atomic<int> wakes_{0};
};

TEST_F(OutboxScan, APublishedChangeWakesTheFrameLoopAndNoChangeDoesNot) {
    struct Step {
        const char* what;
        std::function<void()> change;
        bool wakes;
    };
    const auto queue = [](const char* uuid) {
        cases::CasePayload p;
        p.client_uuid = uuid;
        p.status = "saved";
        ASSERT_TRUE(sync::enqueue_case_payload(p));
    };
    const std::vector<Step> steps = {
        {"a first case queued", [&] { queue("c1"); }, true},
        {"nothing changed", [] {}, false},
        {"the same case queued again", [&] { queue("c1"); }, false},
        {"a second case queued", [&] { queue("c2"); }, true},
        {"the account gone", [this] { install(false); }, true},
        {"still no account", [] {}, false},
    };
    sync::publish_pending_changes();  // the values of the empty world
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        wakes_.store(0);
        sync::publish_pending_changes();
        EXPECT_EQ(wakes_.load(), s.wakes ? 1 : 0);
    }
    EXPECT_EQ(sync::sync_counts().pending_changes.load(), 2u);
    EXPECT_TRUE(sync::sync_counts().no_account.load());
}

}  // namespace
