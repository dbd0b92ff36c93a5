// Local-only storage saved in another window while the window that drains is sending media: the
// running media pass stops at its next item, and nothing more goes to the cloud. The window that
// drains is woken by the other window's stored picture and acts on it with the program's own wake
// action (StartupServices::system().other_window_queued); the fake cloud holds the pass's first
// upload until the other window has saved. Each window is this test program run again with a
// child test selected (support/two_windows.hpp).

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/app_create.hpp"
#include "cases/media/media_side_install.hpp"
#include "cases/media/outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/drain_gate.hpp"
#include "cases/sync/media_drain.hpp"
#include "cases/sync/outbox_owner.hpp"
#include "settings/settings_file.hpp"
#include "settings/store_operations.hpp"
#include "support/crash_child_env.hpp"
#include "support/deadline.hpp"
#include "support/test_child.hpp"
#include "support/two_windows.hpp"

namespace app {
namespace {

namespace sync = cases::sync;
using test_support::mark_stage;
using test_support::stage_marked;

constexpr const char* kDrainVariable = "QRV_LOCAL_ONLY_DRAIN";
constexpr const char* kOtherVariable = "QRV_LOCAL_ONLY_OTHER";
constexpr const char* kCase = "case-with-waiting-pictures";
constexpr const char* kCaseId = "srv-case-with-waiting-pictures";

constexpr const char* kListening = "listening";
constexpr const char* kUploadHeld = "upload-held";
constexpr const char* kLocalSaved = "local-saved";
constexpr const char* kReleased = "released";
constexpr const char* kPassesEnded = "passes-ended";

cases::MediaMeta picture(const std::string& id) { return {id, kCase, "capture-" + id, "screenshot", "image/png", {}}; }

// The window that drains: cloud storage saved, the outbox lock claimed, wakes acted on with the
// program's own action. Once the parent let the held upload go, it says when its passes ended.
TEST(LocalOnlyMediaPassChild, DrainingWindow) {
    if (!test_support::in_window_child() || std::getenv(kDrainVariable) == nullptr) {
        GTEST_SKIP() << "runs only as the draining window of the local-only media pass test";
    }
    test_support::install_window_cloud_env();
    cases::media::install_media_side();
    settings::save_case_storage_mode(settings::CaseStorageMode::CloudSync);
    const StartupServices services = StartupServices::system();
    if (!services.other_window_queued) std::_Exit(10);
    if (!sync::claim_outboxes(test_support::window_config_dir())) std::_Exit(11);
    sync::listen_for_outbox_wakes(services.other_window_queued);
    mark_stage(kListening);
    if (!test_support::wait_until([] { return stage_marked(kReleased); }, test_support::kRunLimit)) std::_Exit(12);
    if (!test_support::wait_until([] { return sync::drain_passes_running() == 0; })) std::_Exit(13);
    mark_stage(kPassesEnded);
    for (;;) ::pause();
}

// The other window: it stores a picture of the case, which wakes the window that drains, and
// saves local-only storage while that window's upload is held.
TEST(LocalOnlyMediaPassChild, OtherWindow) {
    if (!test_support::in_window_child() || std::getenv(kOtherVariable) == nullptr) {
        GTEST_SKIP() << "runs only as the other window of the local-only media pass test";
    }
    test_support::install_window_cloud_env();
    cases::media::install_media_side();
    settings::load_settings();
    if (sync::claim_outboxes(test_support::window_config_dir())) std::_Exit(10);
    if (!sync::store_and_drain(picture("picture-of-the-other-window"), std::vector<uint8_t>(64, 3))) std::_Exit(11);
    if (!test_support::wait_until([] { return stage_marked(kUploadHeld); }, test_support::kRunLimit)) std::_Exit(12);
    settings::save_case_storage_mode(settings::CaseStorageMode::LocalOnly);
    mark_stage(kLocalSaved);
    std::_Exit(0);
}

TEST(LocalOnlyMediaPass, SavedInAnotherWindowStopsTheRunningPassAtItsNextItem) {
    test_support::TwoWindows w;
    ASSERT_TRUE(w.ready());
    // Pictures of a delivered case wait, sealed under the windows' key.
    struct EnvBack {
        ~EnvBack() { cases::set_cloud_env(cases::CloudEnv::system()); }
    } env_back;
    cases::set_cloud_env(test_support::keyed_cloud_env(w.key));
    sync::mark_case_delivered(kCase, kCaseId);
    const auto outbox = cases::media_outbox::dir();
    ASSERT_TRUE(outbox) << outbox.error();
    for (int i = 0; i < 4; ++i) {
        const auto staged = cases::media_outbox::stage(*outbox, picture(fmt::format("waiting-{}", i)), std::vector<uint8_t>(64, 7));
        ASSERT_TRUE(staged) << staged.error();
    }
    // The first upload the pass starts is held, then refused: the pass would go on with the next.
    std::atomic<bool> held{false};
    std::atomic<bool> released{false};
    test_support::FakeCloud::Reply holding{.status = 409, .body = R"({"error":"conflict"})"};
    holding.hold = [&] {
        held = true;
        (void)test_support::wait_until([&] { return released.load(); });
    };
    const std::string presign = fmt::format("/cases/{}/media/presign", kCaseId);
    w.cloud.script("POST", presign, holding);
    struct Release {
        std::atomic<bool>& released;
        ~Release() { released = true; }
    } release_on_every_way_out{released};

    test_support::TestChild draining("LocalOnlyMediaPassChild.DrainingWindow", w.variables(kDrainVariable, "1"));
    ASSERT_TRUE(draining.started()) << draining.started().error();
    ASSERT_TRUE(w.reached(draining, kListening)) << "the draining window did not start";
    test_support::TestChild other("LocalOnlyMediaPassChild.OtherWindow", w.variables(kOtherVariable, "1"));
    ASSERT_TRUE(other.started()) << other.started().error();
    ASSERT_TRUE(test_support::wait_until([&] { return held.load() || !draining.running(); }) && held.load())
        << "the draining window did not start sending";
    w.mark_for_children(kUploadHeld);
    ASSERT_TRUE(w.reached(other, kLocalSaved)) << "the other window did not save";
    const auto ended = other.wait();
    ASSERT_TRUE(ended) << ended.error();
    EXPECT_TRUE(ended->exited_normally() && ended->code == 0) << "code " << ended->code;

    released = true;
    w.mark_for_children(kReleased);
    ASSERT_TRUE(w.reached(draining, kPassesEnded)) << "the draining window's passes did not end";
    size_t presigns = 0;
    size_t puts = 0;
    for (const auto& r : w.cloud.requests()) {
        presigns += r.method == "POST" && r.target == presign;
        puts += r.method == "PUT";
    }
    EXPECT_EQ(presigns, 1u) << "uploads went on after local-only storage was saved";
    EXPECT_EQ(puts, 0u);
}

}  // namespace
}  // namespace app
