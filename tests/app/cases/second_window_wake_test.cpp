// A second window of the program saves; the first window, which drains the outboxes, idles and
// acts on the second window's wake with the program's own wake action
// (StartupServices::system().other_window_queued). The pictures of the save go out with its
// case and never before it, a case the second window queued goes out whatever the storage mode
// of either window, a storage mode saved in the second window stays in the settings file after
// the first window's media pass saves its storage figures, the case goes out while the cloud holds a deletion, and a case deleted while
// the cloud holds its upload leaves the cloud. Each window is this test program run again with a
// child test selected, against one fake cloud.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_create.hpp"
#include "app/browser/edit_jobs.hpp"
#include "app/cases/media_store.hpp"
#include "app/cases/save_jobs.hpp"
#include "app/cases/screenshot_save_job.hpp"
#include "settings/storage_mode.hpp"
#include "cases/cloud_env.hpp"
#include "cases/media/media_side_install.hpp"
#include "cases/mirror/connection.hpp"
#include "cases/sync/delete_drain.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/media_hold.hpp"
#include "cases/sync/outbox_owner.hpp"
#include "cases/sync/sync_counts.hpp"
#include "settings/settings_file.hpp"
#include "settings/store_operations.hpp"
#include "support/deadline.hpp"
#include "support/held_reply.hpp"
#include "support/named_threads.hpp"
#include "support/test_child.hpp"
#include "support/two_windows.hpp"

namespace app {
namespace {

namespace sync = cases::sync;
using test_support::mark_stage;
using test_support::stage_marked;

constexpr const char* kDrainVariable = "QRV_SECOND_DRAIN";  // the storage mode the draining window saved
constexpr const char* kSaveVariable = "QRV_SECOND_SAVE";    // what the second window does
constexpr const char* kCase = "case-saved-in-the-second-window";
constexpr const char* kCaseId = "srv-case-saved-in-the-second-window";
constexpr const char* kPicture = "screenshot-saved-in-the-second-window";
constexpr const char* kVehicle = "vehicle-deleted-in-the-second-window";
constexpr const char* kCapture = "capture-in-the-second-window";
// A delivered case of which the second window stages a capture's two pictures after its own
// picture: once the cloud has these, the draining window has passed over the picture staged before.
constexpr const char* kOtherCase = "other-case-of-the-second-window";
constexpr const char* kOtherShot = "other-screenshot-of-the-second-window";
constexpr const char* kOtherBackground = "other-background-of-the-second-window";

constexpr const char* kListening = "listening";
constexpr const char* kDeletionQueued = "deletion-queued";
constexpr const char* kDeletionHeld = "deletion-held";
constexpr const char* kQueued = "queued";
constexpr const char* kUploadHeld = "upload-held";
constexpr const char* kModeSaved = "mode-saved";
constexpr const char* kStaged = "staged";
constexpr const char* kQueue = "queue";
constexpr const char* kDecided = "decided";
constexpr const char* kGo = "go";

// How soon work of the second window is in the cloud: far below any request's time limit.
constexpr std::chrono::seconds kSoon{10};

// The window that drains: it saves its storage mode ("local" or "cloud") as the user's choice,
// claims the outbox lock and acts on wakes with the program's own action. Then it idles until it
// is killed.
TEST(SecondWindowChild, DrainingWindow) {
    const char* mode = std::getenv(kDrainVariable);
    if (!test_support::in_window_child() || mode == nullptr) {
        GTEST_SKIP() << "runs only as the draining window of the second window wake test";
    }
    test_support::install_window_cloud_env();
    // A request the cloud holds until the test lets it go is not given up meanwhile.
    cases::CloudEnv env = *cases::cloud_env();
    env.sync_timeout = 2 * test_support::kPatience;
    cases::set_cloud_env(std::move(env));
    settings::save_case_storage_mode(std::string_view(mode) == "local" ? settings::CaseStorageMode::LocalOnly
                                                                       : settings::CaseStorageMode::CloudSync);
    const StartupServices services = StartupServices::system();
    if (!services.other_window_queued) std::_Exit(10);
    if (!sync::claim_outboxes(test_support::window_config_dir())) std::_Exit(11);
    sync::listen_for_outbox_wakes(services.other_window_queued);
    mark_stage(kListening);
    for (;;) ::pause();
}

// The save of the case, as the screenshot save job stores and queues it, with the capture
// `capture` when given.
[[nodiscard]] bool store_case(std::optional<cases::CaseCaptureDetail> capture, sync::CaseMediaHoldAllWindows hold,
                              bool local) {
    const auto mirror = std::make_shared<cases::mirror::SharedMirror>();
    auto opened = cases::cloud_env()->open_mirror();
    if (!opened) return false;
    mirror->connection = std::move(*opened);
    WindowSave save;
    save.mine.client_uuid = kCase;
    save.mine.status = "saved";
    if (capture) {
        save.mine.captures = {*capture};
        save.capture_uuid = capture->client_uuid;
        save.sent_capture = cases::CapturePayload{capture->client_uuid, "screenshot", {}, {}};
    }
    return !store_and_drain(mirror, save, SaveJobCount{}, std::move(hold), local).error;
}

// A save of the case with one screenshot, as the screenshot save job stores and queues it;
// `after_staging` runs between the staging of the picture and the queueing of the case.
[[nodiscard]] bool save_case_with_picture(const std::function<bool()>& after_staging = [] { return true; }) {
    const cases::MediaMeta meta{kPicture, kCase, kCapture, "screenshot", "image/png", {}};
    const bool local = settings::local_only_storage_now();
    sync::CaseMediaHoldAllWindows hold(kCase);
    const auto staged =
        stage_media_files(*case_media_store(), StageItem{meta, std::vector<uint8_t>(64, 7)}, std::nullopt, local);
    if (!staged || *staged != StageOutcome::OneStored || !after_staging()) return false;
    return store_case(cases::CaseCaptureDetail{kCapture, "screenshot", std::nullopt, {{kPicture, "screenshot", {}}}},
                      std::move(hold), local);
}

// The two pictures of a capture of the other case, stored as one pair folder: a pass of the
// media drain comes to them after the items outside pair folders.
[[nodiscard]] bool stage_other_pair() {
    const cases::MediaMeta shot{kOtherShot, kOtherCase, "other-capture", "screenshot", "image/png", {}};
    const cases::MediaMeta background{kOtherBackground, kOtherCase, "other-capture", "background", "image/png", {}};
    const auto staged = stage_media_files(*case_media_store(), StageItem{shot, std::vector<uint8_t>(64, 1)},
                                          StageItem{background, std::vector<uint8_t>(64, 2)}, settings::local_only_storage_now());
    return staged && *staged == StageOutcome::BothStored;
}

// `decided`: the storage mode the save decided on before, else read now.
[[nodiscard]] bool save_case(std::optional<bool> decided = std::nullopt) {
    const bool local = decided ? *decided : settings::local_only_storage_now();
    return store_case(std::nullopt, {}, local);
}

// The deletion of the vehicle, and a wake of the window that drains, as the delete drain of this
// window gives it.
void delete_vehicle() {
    if (!sync::write_tombstone({sync::VehicleTombstone{kVehicle}})) std::_Exit(12);
    sync::delete_drain_thread_body();
    mark_stage(kDeletionQueued);
}

// The browser's deletion of the case by the id it shows for a case filed here, on this window's
// mirror, and its drain thread, which wakes the window that drains.
void delete_case() {
    const auto shared = std::make_shared<cases::mirror::SharedMirror>();
    auto opened = cases::cloud_env()->open_mirror();
    if (!opened) std::_Exit(15);
    shared->connection = std::move(*opened);
    if (diagnostic_delete(shared, std::string("local-d-") + kCase).hint != "open-diag-deleted") std::_Exit(16);
    if (!test_support::threads_ended("cases-delete-drain")) std::_Exit(17);
}

// The second window: it finds the lock held, loads the settings file, and saves: a case with a
// picture ("picture"), after which its own count of waiting changes must come back to nothing
// once the other window has sent both; a case with a picture, then, once the parent says the
// cloud holds the picture's upload, local-only storage ("local-mode-during-upload"); the cloud
// storage mode, then a case ("cloud-mode"); the deletion of a vehicle, then, once the parent says
// the cloud holds it, a case ("after-deletion"); a case, then, once the parent says the cloud
// holds its upload, the deletion of the case and after it that of the vehicle
// ("delete-in-flight"); a case whose save decided on its storage before the window that drains
// was started and chose local-only storage, and queued it after ("decided-before-the-switch").
TEST(SecondWindowChild, QueuingWindow) {
    const char* save = std::getenv(kSaveVariable);
    if (!test_support::in_window_child() || save == nullptr) {
        GTEST_SKIP() << "runs only as the second window of the second window wake test";
    }
    test_support::install_window_cloud_env();
    cases::media::install_media_side();
    settings::load_settings();
    const std::string_view what = save;
    std::optional<bool> decided;
    if (what == "decided-before-the-switch") {
        decided = settings::local_only_storage_now();
        mark_stage(kDecided);
        if (!test_support::wait_until([] { return stage_marked(kGo); })) std::_Exit(13);
    }
    if (sync::claim_outboxes(test_support::window_config_dir())) std::_Exit(10);
    if (what == "picture-held") {
        // Between staging the picture and queueing the case, the second window stages the other
        // case's pair and waits until the parent lets it queue.
        const bool saved = save_case_with_picture([] {
            if (!stage_other_pair()) return false;
            mark_stage(kStaged);
            return test_support::wait_until([] { return stage_marked(kQueue); });
        });
        if (!saved) std::_Exit(12);
        mark_stage(kQueued);
        std::_Exit(0);
    }
    if (what == "picture") {
        if (!save_case_with_picture()) std::_Exit(12);
        mark_stage(kQueued);
        // The cloud answers the case late: the count shows the save first, then nothing.
        const auto counted = [] { return sync::sync_counts().pending_changes.load(); };
        if (!test_support::wait_until([&] { return counted() > 0; })) std::_Exit(13);
        if (!test_support::wait_until([&] { return counted() == 0; })) std::_Exit(14);
        std::_Exit(0);
    }
    if (what == "local-mode-during-upload") {
        if (!save_case_with_picture()) std::_Exit(12);
        mark_stage(kQueued);
        if (!test_support::wait_until([] { return stage_marked(kUploadHeld); })) std::_Exit(13);
        settings::save_case_storage_mode(settings::CaseStorageMode::LocalOnly);
        mark_stage(kModeSaved);
        std::_Exit(0);
    }
    if (what == "delete-in-flight") {
        if (!save_case()) std::_Exit(12);
        mark_stage(kQueued);
        if (!test_support::wait_until([] { return stage_marked(kUploadHeld); })) std::_Exit(13);
        delete_case();
        delete_vehicle();
        std::_Exit(0);
    }
    if (what == "cloud-mode") {
        settings::save_case_storage_mode(settings::CaseStorageMode::CloudSync);
    } else if (what != "decided-before-the-switch") {
        delete_vehicle();
        if (!test_support::wait_until([] { return stage_marked(kDeletionHeld); })) std::_Exit(13);
    }
    if (!save_case(decided)) std::_Exit(12);
    mark_stage(kQueued);
    std::_Exit(0);
}

// The cloud's answer to the POST of the case the second window saves.
std::string case_ack() {
    return std::string(R"({"externalId":")") + kCaseId + R"(","clientUuid":")" + kCase + R"(","status":"saved"})";
}

struct Windows : test_support::TwoWindows {
    std::optional<test_support::TestChild> draining;
    std::optional<test_support::TestChild> queuing;

    // Starts the draining window, which saved `mode`, and waits until it listens.
    void start_draining(const char* mode) {
        draining.emplace("SecondWindowChild.DrainingWindow", variables(kDrainVariable, mode));
        ASSERT_TRUE(draining->started()) << draining->started().error();
        ASSERT_TRUE(reached(*draining, kListening)) << "the draining window did not start";
    }

    // Whether the cloud holds `reply` (false as soon as the draining window ended before).
    [[nodiscard]] bool held(const test_support::HeldReply& reply) {
        return test_support::wait_until([&] { return reply.held() || !draining->running(); }) && reply.held();
    }

    void start_queuing(const char* save) {
        queuing.emplace("SecondWindowChild.QueuingWindow", variables(kSaveVariable, save));
        ASSERT_TRUE(queuing->started()) << queuing->started().error();
    }

    // The second window has ended (after a picture, with its count of waiting changes back to
    // nothing).
    void expect_queuing_done() {
        const auto ended = queuing->wait();
        ASSERT_TRUE(ended) << ended.error();
        EXPECT_TRUE(ended->exited_normally() && ended->code == 0)
            << "code " << ended->code << " signal " << ended->signal
            << (ended->code == 14 ? ": the second window still counts the work the other window sent" : "");
    }
};

// Whether the cloud received `method` on `target`.
bool received(const test_support::FakeCloud& cloud, std::string_view method, const std::string& target) {
    const auto requests = cloud.requests();
    return std::ranges::any_of(requests, [&](const auto& r) { return r.method == method && r.target == target; });
}

struct PictureCase {
    const char* name;
    bool delivered_before;  // the case is in the cloud already; the save adds a picture to it

    friend void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }
};

class SecondWindowPicture : public ::testing::TestWithParam<PictureCase> {};

// The draining window sends an item only once its case is delivered and no longer queued. The
// cloud answers the case's POST late, after every pass of the media drain that the second
// window's wakes started has found the case still queued: the picture still goes out, at once.
TEST_P(SecondWindowPicture, GoesOutWithItsCaseThroughTheIdleDrainingWindow) {
    Windows w;
    ASSERT_TRUE(w.ready());
    if (GetParam().delivered_before) {
        sync::mark_case_delivered(kCase, kCaseId);
        ASSERT_EQ(sync::delivered_external_id(kCase), kCaseId) << "the windows would not find the case delivered";
    }
    w.cloud.script("POST", "/cases", {.status = 201, .body = case_ack(), .delay_ms = 1000});
    ASSERT_NO_FATAL_FAILURE(w.start_draining("cloud"));
    ASSERT_NO_FATAL_FAILURE(w.start_queuing("picture"));
    ASSERT_TRUE(w.reached(*w.queuing, kQueued)) << "the second window did not save";

    const auto confirmed = [&] {
        const auto media = w.cloud.media();
        const auto m = media.find(kPicture);
        return m != media.end() && m->second.confirmed && m->second.case_external_id == kCaseId;
    };
    EXPECT_TRUE(test_support::wait_until(confirmed, kSoon))
        << "the picture stayed in the outbox after its case went out";
    EXPECT_TRUE(w.draining->running());
    w.expect_queuing_done();
}

INSTANTIATE_TEST_SUITE_P(Cases, SecondWindowPicture,
                         ::testing::Values(PictureCase{"OfANewCase", false},
                                           PictureCase{"AddedToADeliveredCase", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The place of the first request that `is` picks; the number of requests when none.
template <class Is>
[[nodiscard]] size_t first_of(const std::vector<test_support::FakeCloud::Received>& requests, Is is) {
    return static_cast<size_t>(std::ranges::find_if(requests, is) - requests.begin());
}

// The second window adds a picture to a case the cloud has had for a while; the draining window
// comes to the picture while the second window has staged it and not yet queued the case update
// that lists its capture (it has staged the other case's pair after it, which that pass reaches
// later and sends). The update still reaches the cloud before the picture's upload starts: a
// server that checks captures would answer that upload "capture not found".
TEST(SecondWindowWake, APictureAddedToADeliveredCaseFollowsTheUpdateThatListsItsCapture) {
    Windows w;
    ASSERT_TRUE(w.ready());
    sync::mark_case_delivered(kCase, kCaseId);
    sync::mark_case_delivered(kOtherCase, "srv-other-case-of-the-second-window");
    ASSERT_NO_FATAL_FAILURE(w.start_draining("cloud"));
    ASSERT_NO_FATAL_FAILURE(w.start_queuing("picture-held"));
    ASSERT_TRUE(w.reached(*w.queuing, kStaged)) << "the second window did not stage its pictures";
    const auto sent = [&](const char* media) {
        const auto media_now = w.cloud.media();
        const auto m = media_now.find(media);
        return m != media_now.end() && m->second.confirmed;
    };
    ASSERT_TRUE(test_support::wait_until([&] { return sent(kOtherShot) && sent(kOtherBackground); }, kSoon))
        << "the draining window did not send the other case's pair";
    w.mark_for_children(kQueue);
    ASSERT_TRUE(w.reached(*w.queuing, kQueued)) << "the second window did not queue its case";
    const auto update = [](const test_support::FakeCloud::Received& r) {
        return r.method == "POST" && r.target == "/cases" && r.body.find(kCase) != std::string::npos;
    };
    const auto presign = [](const test_support::FakeCloud::Received& r) {
        return r.method == "POST" && r.target.ends_with("/presign") && r.body.find(kPicture) != std::string::npos;
    };
    // Once the picture is in the cloud, the requests hold its presign.
    std::vector<test_support::FakeCloud::Received> requests;
    ASSERT_TRUE(test_support::wait_until(
        [&] {
            if (!sent(kPicture)) return false;
            requests = w.cloud.requests();
            return first_of(requests, update) < requests.size();
        },
        kSoon))
        << "the case update or the picture did not go out";
    EXPECT_LT(first_of(requests, update), first_of(requests, presign))
        << "the picture's upload started before the case update that lists its capture";
    w.expect_queuing_done();
}

// The draining window chose local-only storage; the second window queued a case: the draining
// window sends it whatever mode either window has now, as a save decides by itself whether it
// queues anything. The second window switched to the cloud and saved, or its save decided on the
// cloud before the draining window chose local-only storage and queued the case after (as a save
// whose job runs across the switch does).
TEST(SecondWindowWake, ACaseTheOtherWindowQueuedGoesOutWhateverTheDrainingWindowsStorageMode) {
    struct Row {
        const char* name;
        const char* save;
        bool decided_first;  // the second window's save decides before the draining window starts
    };
    for (const Row& r : {Row{"switched to the cloud, then saved", "cloud-mode", false},
                         Row{"decided on before the switch to local-only storage", "decided-before-the-switch", true}}) {
        SCOPED_TRACE(r.name);
        Windows w;
        ASSERT_TRUE(w.ready());
        if (r.decided_first) {
            ASSERT_NO_FATAL_FAILURE(w.start_queuing(r.save));
            ASSERT_TRUE(w.reached(*w.queuing, kDecided)) << "the second window's save did not decide";
        }
        ASSERT_NO_FATAL_FAILURE(w.start_draining("local"));
        if (r.decided_first) w.mark_for_children(kGo);
        else ASSERT_NO_FATAL_FAILURE(w.start_queuing(r.save));
        ASSERT_TRUE(w.reached(*w.queuing, kQueued)) << "the second window did not save";
        EXPECT_TRUE(test_support::wait_until([&] { return w.cloud.case_count() == 1; }, kSoon))
            << "the case stayed queued in the outbox";
        w.expect_queuing_done();
    }
}

// The cloud holds the DELETE of a vehicle the second window deleted; the case it saves then goes
// out within seconds all the same.
TEST(SecondWindowWake, ACaseGoesOutWhileTheCloudHoldsADeletion) {
    Windows w;
    ASSERT_TRUE(w.ready());
    test_support::HeldReply deletion({.status = 204});
    w.cloud.script("DELETE", std::string("/cases/vehicles/") + kVehicle, deletion.reply());

    ASSERT_NO_FATAL_FAILURE(w.start_draining("cloud"));
    ASSERT_NO_FATAL_FAILURE(w.start_queuing("after-deletion"));
    ASSERT_TRUE(w.reached(*w.queuing, kDeletionQueued)) << "the second window did not delete";
    ASSERT_TRUE(w.held(deletion)) << "the draining window did not send the deletion";
    w.mark_for_children(kDeletionHeld);
    ASSERT_TRUE(w.reached(*w.queuing, kQueued)) << "the second window did not save";

    EXPECT_TRUE(test_support::wait_until([&] { return w.cloud.case_count() == 1; }, kSoon))
        << "the case waited behind the held deletion";
    deletion.release();
    w.expect_queuing_done();
}

// The draining window's media pass saves the storage figures of its upload's answer once the pass
// ends. The second window saved local-only storage while the cloud held that answer: the file
// keeps the second window's mode beside the draining window's figures.
TEST(SecondWindowWake, AStorageModeSavedDuringTheMediaPassStaysInTheSettingsFile) {
    Windows w;
    ASSERT_TRUE(w.ready());
    sync::mark_case_delivered(kCase, kCaseId);
    w.cloud.script("POST", "/cases", {.status = 201, .body = case_ack()});
    test_support::HeldReply confirm({.body = R"({"storageUsedBytes":640,"storageQuotaBytes":1000})"});
    w.cloud.script("POST", std::string("/cases/") + kCaseId + "/media/med-1/confirm", confirm.reply());

    ASSERT_NO_FATAL_FAILURE(w.start_draining("cloud"));
    ASSERT_NO_FATAL_FAILURE(w.start_queuing("local-mode-during-upload"));
    ASSERT_TRUE(w.held(confirm)) << "the draining window did not upload the picture";
    w.mark_for_children(kUploadHeld);
    ASSERT_TRUE(w.reached(*w.queuing, kModeSaved)) << "the second window did not save its storage mode";
    confirm.release();

    std::optional<settings::Settings> saved;
    const auto figures_saved = [&] {
        auto read = settings::read_settings_file(w.config / "settings.json");
        if (read && read->storage_used_bytes == 640u) saved = std::move(*read);
        return saved.has_value();
    };
    ASSERT_TRUE(test_support::wait_until(figures_saved, kSoon)) << "the media pass saved no storage figures";
    EXPECT_EQ(saved->case_storage_mode, settings::CaseStorageMode::LocalOnly)
        << "the figures' save brought back the mode the draining window had loaded";
    w.expect_queuing_done();
}

// The cloud holds the POST of a case the second window saved, and the second window deletes the
// case meanwhile: the draining window's deletions run beside the held upload (they reach the
// vehicle deleted after the case, which goes after every case's deletion). Once the cloud
// answers, the copy it made is deleted too.
TEST(SecondWindowWake, ACaseDeletedWhileTheCloudHoldsItsUploadLeavesTheCloud) {
    Windows w;
    ASSERT_TRUE(w.ready());
    test_support::HeldReply upload({.status = 201, .body = case_ack()});
    w.cloud.script("POST", "/cases", upload.reply());

    ASSERT_NO_FATAL_FAILURE(w.start_draining("cloud"));
    ASSERT_NO_FATAL_FAILURE(w.start_queuing("delete-in-flight"));
    ASSERT_TRUE(w.reached(*w.queuing, kQueued)) << "the second window did not save";
    ASSERT_TRUE(w.held(upload)) << "the draining window did not send the case";
    w.mark_for_children(kUploadHeld);
    ASSERT_TRUE(w.reached(*w.queuing, kDeletionQueued)) << "the second window did not delete";
    const std::string vehicle = std::string("/cases/vehicles/") + kVehicle;
    ASSERT_TRUE(test_support::wait_until([&] { return received(w.cloud, "DELETE", vehicle); }))
        << "the draining window did not run its deletions";
    upload.release();

    EXPECT_TRUE(test_support::wait_until([&] { return received(w.cloud, "DELETE", std::string("/cases/") + kCaseId); }))
        << "the copy the upload made stayed in the cloud";
    EXPECT_TRUE(w.draining->running());
    w.expect_queuing_done();
}

}  // namespace
}  // namespace app
