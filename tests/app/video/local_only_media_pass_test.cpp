// Local-only storage saved in another window while the window that drains is sending media: what
// was queued before the switch still goes, every picture of it, and only what is saved after the
// switch stays on this computer. The window that drains is woken by the other window's stored
// picture and acts on it with the program's own wake action
// (StartupServices::system().other_window_queued); the fake cloud holds the pass's first upload
// until the other window has switched and saved a picture. Each window is this test program run
// again with a child test selected (support/two_windows.hpp).

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/app_create.hpp"
#include "app/cases/screenshot_save_job.hpp"
#include "settings/storage_mode.hpp"
#include "cases/media/media_side_install.hpp"
#include "cases/media/outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/media_drain.hpp"
#include "cases/sync/media_side.hpp"
#include "cases/sync/outbox_owner.hpp"
#include "cases/sync/outbox_scan.hpp"
#include "settings/settings_file.hpp"
#include "settings/store_operations.hpp"
#include "support/crash_child_env.hpp"
#include "support/deadline.hpp"
#include "support/held_reply.hpp"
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
constexpr const char* kBeforeSwitch = "picture-before-the-switch";
constexpr const char* kAfterSwitch = "picture-after-the-switch";

constexpr const char* kListening = "listening";
constexpr const char* kUploadHeld = "upload-held";
constexpr const char* kLocalSaved = "local-saved";

cases::MediaMeta picture(const std::string& id) { return {id, kCase, "capture-" + id, "screenshot", "image/png", {}}; }

// The window that drains: cloud storage saved, the outbox lock claimed, wakes acted on with the
// program's own action. It idles until it is killed.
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
    for (;;) ::pause();
}

// The other window: it stores a picture of the case, which wakes the window that drains; while
// that window's upload is held it saves local-only storage ("Keep in the cloud") and stores one
// more picture, each store after the storage mode of its own save.
TEST(LocalOnlyMediaPassChild, OtherWindow) {
    if (!test_support::in_window_child() || std::getenv(kOtherVariable) == nullptr) {
        GTEST_SKIP() << "runs only as the other window of the local-only media pass test";
    }
    test_support::install_window_cloud_env();
    cases::media::install_media_side();
    settings::load_settings();
    if (sync::claim_outboxes(test_support::window_config_dir())) std::_Exit(10);
    const std::vector<uint8_t> bytes(64, 3);
    if (!sync::store_and_drain(picture(kBeforeSwitch), bytes, settings::local_only_storage_now())) std::_Exit(11);
    if (!test_support::wait_until([] { return stage_marked(kUploadHeld); }, test_support::kRunLimit)) std::_Exit(12);
    settings::save_case_storage_mode(settings::CaseStorageMode::LocalOnly);
    if (!sync::store_and_drain(picture(kAfterSwitch), bytes, settings::local_only_storage_now())) std::_Exit(13);
    mark_stage(kLocalSaved);
    std::_Exit(0);
}

TEST(LocalOnlyMediaPass, SavedInAnotherWindowLetsWhatWasQueuedBeforeGoAndKeepsNewPicturesHere) {
    test_support::TwoWindows w;
    ASSERT_TRUE(w.ready());
    // Pictures of a delivered case wait, sealed under the windows' key.
    struct EnvBack {
        ~EnvBack() { cases::set_cloud_env(cases::CloudEnv::system()); }
    } env_back;
    cases::set_cloud_env(test_support::keyed_cloud_env(w.key));
    // The media side as the program installs it, so that the count here takes in the media.
    struct SideBack {
        std::shared_ptr<const sync::MediaSide> side = sync::media_side();
        ~SideBack() { sync::set_media_side(*side); }
    } side_back;
    cases::media::install_media_side();
    sync::mark_case_delivered(kCase, kCaseId);
    const auto outbox = cases::media_outbox::dir();
    ASSERT_TRUE(outbox) << outbox.error();
    std::vector<std::string> queued{kBeforeSwitch};
    for (int i = 0; i < 4; ++i) {
        queued.push_back(fmt::format("waiting-{}", i));
        const auto staged = cases::media_outbox::stage(*outbox, picture(queued.back()), std::vector<uint8_t>(64, 7));
        ASSERT_TRUE(staged) << staged.error();
    }
    // The first upload the pass makes is held at its confirmation (its media id is the fake's
    // first, "med-1"), whichever picture it is.
    test_support::HeldReply confirm({.body = R"({"storageUsedBytes":64})"});
    w.cloud.script("POST", fmt::format("/cases/{}/media/med-1/confirm", kCaseId), confirm.reply());

    test_support::TestChild draining("LocalOnlyMediaPassChild.DrainingWindow", w.variables(kDrainVariable, "1"));
    ASSERT_TRUE(draining.started()) << draining.started().error();
    ASSERT_TRUE(w.reached(draining, kListening)) << "the draining window did not start";
    test_support::TestChild other("LocalOnlyMediaPassChild.OtherWindow", w.variables(kOtherVariable, "1"));
    ASSERT_TRUE(other.started()) << other.started().error();
    ASSERT_TRUE(test_support::wait_until([&] { return confirm.held() || !draining.running(); }) && confirm.held())
        << "the draining window did not start sending";
    w.mark_for_children(kUploadHeld);
    ASSERT_TRUE(w.reached(other, kLocalSaved)) << "the other window did not save";
    const auto ended = other.wait();
    ASSERT_TRUE(ended) << ended.error();
    EXPECT_TRUE(ended->exited_normally() && ended->code == 0) << "code " << ended->code;
    confirm.release();

    // Every picture queued before the switch reaches the cloud, and nothing is left counted.
    const auto all_sent = [&] {
        for (const std::string& id : queued) {
            if (!w.cloud.media_bytes(id)) return false;
        }
        return cases::media_outbox::pending_count() == 0;
    };
    EXPECT_TRUE(test_support::wait_until(all_sent)) << "pictures queued before the switch stayed in the outbox";
    EXPECT_TRUE(draining.running());
    EXPECT_EQ(sync::scan_outboxes(), 0u);
    // The picture saved after the switch stays on this computer.
    EXPECT_FALSE(w.cloud.media_bytes(kAfterSwitch));
    EXPECT_TRUE(std::filesystem::exists(w.config / "cases-media-cache" / (std::string(kAfterSwitch) + ".json")));
}

}  // namespace
}  // namespace app
