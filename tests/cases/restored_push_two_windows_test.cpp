// A restored case pushed by two windows at once: the window whose import restored it queues it
// (the import job's last step) while the window that drains runs all drains, which queue marked
// cases too. Each window is this test program run again with a child test selected, over one
// configuration folder, against one fake cloud that holds the importing window's question until
// the draining window's run has ended. The cloud is asked about the case once, and gets it once.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cases/mirror/case_details.hpp"
#include "cases/mirror/case_rows.hpp"
#include "cases/sync/drain_retry.hpp"
#include "cases/sync/kick_all_drains.hpp"
#include "cases/sync/outbox_scan.hpp"
#include "cases/sync/restore_queue.hpp"
#include "settings/settings_file.hpp"
#include "settings/store.hpp"
#include "settings/store_operations.hpp"
#include "support/deadline.hpp"
#include "support/held_reply.hpp"
#include "support/test_child.hpp"
#include "support/two_windows.hpp"

namespace {

namespace sync = cases::sync;

constexpr const char* kWindowVariable = "QRV_RESTORED_PUSH_WINDOW";  // "importing" or "draining"
constexpr const char* kCase = "restored-in-two-windows";
constexpr const char* kPlate = "TWO01";
constexpr const char* kDrainNow = "drain-now";

// The window that imported: it queues the marked cases, as the import's job does after its report.
// The window that drains: once told, it runs all drains, as a network change or a wake makes it.
TEST(RestoredPushChild, Window) {
    const char* which = std::getenv(kWindowVariable);
    if (!test_support::in_window_child() || which == nullptr) GTEST_SKIP() << "runs only as a window of the two-window push test";
    test_support::install_window_cloud_env();
    settings::load_settings();
    sync::set_retry_run([] {});
    if (std::string_view(which) == "importing") {
        (void)sync::queue_marked_cases();
    } else {
        (void)test_support::wait_until([] { return test_support::stage_marked(kDrainNow); });
        sync::kick_all_drains();
    }
    std::_Exit(0);
}

class RestoredPushTwoWindows : public ::testing::Test {
protected:
    void TearDown() override {
        cases::set_cloud_env(cases::CloudEnv::system());
        settings::update([&](settings::Settings& s) { s = before_; });
    }

    test_support::TwoWindows w;
    const settings::Settings before_ = settings::get();
};

TEST_F(RestoredPushTwoWindows, TheCloudIsAskedOnceAndGetsTheCaseOnce) {
    ASSERT_TRUE(w.ready());
    cases::CloudEnv env = test_support::keyed_cloud_env(w.key);
    env.account = [base = w.cloud.base_url()] { return cases::api::CloudAccount{base, test_support::kWindowToken}; };
    cases::set_cloud_env(std::move(env));
    settings::save_case_storage_mode(settings::CaseStorageMode::CloudSync);
    w.cloud.derive_vehicles_from_cases();
    // Restored here, the cloud lacking it.
    cases::CaseDetail d;
    d.client_uuid = kCase;
    d.status = "saved";
    d.plate = kPlate;
    {
        auto db = cases::cloud_env()->open_mirror();
        ASSERT_TRUE(db);
        ASSERT_TRUE(cases::mirror::upsert_case_detail(*db, d));
        ASSERT_TRUE(cases::mirror::upsert_case_rows(*db, d));
    }
    sync::mark_cases_for_a_later_push(std::vector<std::string>{kCase});

    test_support::HeldReply question({.apply_late = true});
    w.cloud.script("GET", "/cases/vehicles", question.reply());
    test_support::TestChild importing("RestoredPushChild.Window", w.variables(kWindowVariable, "importing"));
    ASSERT_TRUE(test_support::wait_until([&] { return question.held() || !importing.running(); }));
    ASSERT_TRUE(question.held()) << "the importing window asked nothing";
    test_support::TestChild draining("RestoredPushChild.Window", w.variables(kWindowVariable, "draining"));
    w.mark_for_children(kDrainNow);
    const auto drained = draining.wait();
    question.release();
    const auto imported = importing.wait();
    ASSERT_TRUE(drained && drained->code == 0);
    ASSERT_TRUE(imported && imported->code == 0);

    sync::kick_all_drains();
    size_t searches = 0;
    size_t posts = 0;
    for (const auto& r : w.cloud.requests()) {
        searches += r.method == "GET" && r.segments.size() == 2 && r.segments[1] == "vehicles" &&
                    r.query.find(std::string("placa=") + kPlate) != std::string::npos;
        posts += r.method == "POST" && r.target == "/cases";
    }
    EXPECT_EQ(searches, 1u) << "the case was asked about by both windows";
    EXPECT_EQ(posts, 1u);
    EXPECT_EQ(w.cloud.cases().at(kCase).posts, 1);
    EXPECT_TRUE(sync::cases_marked_to_queue().empty());
}

}  // namespace
