// The storage-mode switch: the messages that end each job, the download's last report (a worker
// gone without one ends the flow instead of leaving its window up), one job at a time, and the
// whole round trip through the application against the fake cloud: to local-only storage with
// the cloud copies downloaded and deleted, and back with every local diagnostic pushed; and a
// start that runs again a cloud deletion an earlier run did not finish.

#include <imgui.h>
#include <imgui_internal.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "app/case_world.hpp"
#include "app/cases/key_reset_notice.hpp"
#include "app/cases/open.hpp"
#include "app/app_create.hpp"
#include "app/cases/storage_switch.hpp"
#include "cases/api/failure_marker.hpp"
#include "cases/sync/delete_drain.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/remote_wipe.hpp"
#include "cases/sync/wipe_mark.hpp"
#include "cases/sync/wipe_resume.hpp"
#include "settings/settings_file.hpp"
#include "support/drawn_text.hpp"
#include "support/named_threads.hpp"

namespace app {
namespace {

namespace sync = cases::sync;
using nlohmann::json;

std::string tr(std::string_view id, const i18n::MessageArgs& args = {}) { return i18n::messages::tr_display(id, args); }

TEST(StorageSwitchOutcomes, UploadReports) {
    i18n::messages::set_locale("en");
    const std::string tip = tr("tip-buttons");
    const std::string done = tr("storage-promote-done", {{"cases", 3}, {"media", 10}});
    const std::string failed = tr("storage-promote-failed", {{"count", 1}});
    struct Row {
        const char* what;
        std::optional<sync::PushReport> report;
        StorageOutcome expected;
    };
    const Row rows[] = {
        {"worker gone", std::nullopt, {tip, tr("storage-promote-error")}},
        {"blocked", sync::PushDeferred{}, {tip, tr("storage-promote-blocked")}},
        {"nothing", sync::PushDone{0, 0, 0, 0}, {tr("storage-promote-none"), std::nullopt}},
        {"all queued", sync::PushDone{3, 10, 0, 0}, {done, std::nullopt}},
        {"one failed", sync::PushDone{3, 10, 1, 0}, {tip, done + " " + failed}},
        {"unverified only", sync::PushDone{0, 0, 0, 2}, {tip, tr("storage-promote-unverified", {{"count", 2}})}},
    };
    for (const Row& r : rows) EXPECT_EQ(promote_outcome(r.report), r.expected) << r.what;
}

TEST(StorageSwitchOutcomes, CloudDeletionReports) {
    i18n::messages::set_locale("en");
    const std::string tip = tr("tip-buttons");
    struct Row {
        const char* what;
        std::optional<sync::WipeReport> report;
        StorageOutcome expected;
    };
    const Row rows[] = {
        {"worker gone", std::nullopt, {tip, tr("storage-wipe-error")}},
        {"nothing there", sync::WipeReport{}, {tr("storage-wipe-none"), std::nullopt}},
        {"vehicles only, later", sync::WipeReport{0, 2, 0, 0, true}, {tr("storage-wipe-later"), std::nullopt}},
        {"two deleted, one kept", sync::WipeReport{2, 0, 0, 1, false},
         {tip, tr("storage-wipe-done", {{"cases", 2}}) + " " + tr("storage-wipe-kept", {{"count", 1}})}},
    };
    for (const Row& r : rows) EXPECT_EQ(wipe_outcome(r.report), r.expected) << r.what;
}

TEST(StorageSwitchOutcomes, TheDownloadEndsWithItsLastReportOrAsAFailure) {
    HydrateJob job;
    auto [tx, rx] = util::make_channel<sync::HydrateReport>();
    job.messages = std::move(rx);
    EXPECT_FALSE(drain_hydrate(job));
    ASSERT_TRUE(tx.send(sync::HydrateProgress{1, 4}));
    ASSERT_TRUE(tx.send(sync::HydrateProgress{2, 5}));
    EXPECT_FALSE(drain_hydrate(job));
    EXPECT_EQ(job.done, 2u);
    EXPECT_EQ(job.total, 5u);
    ASSERT_TRUE(tx.send(sync::HydrateDone{5}));
    {
        auto gone = std::move(tx);  // the worker ends after its report
    }
    EXPECT_EQ(drain_hydrate(job), (sync::HydrateReport{sync::HydrateDone{5}}));

    HydrateJob silent;
    {
        auto [tx2, rx2] = util::make_channel<sync::HydrateReport>();
        silent.messages = std::move(rx2);
        ASSERT_TRUE(tx2.send(sync::HydrateProgress{1, 2}));
    }
    EXPECT_TRUE(std::holds_alternative<sync::HydrateFailed>(*drain_hydrate(silent)));
}

TEST(StorageSwitchOutcomes, TheCloudDeletionIsOfferedTwoMinutesAfterTheLastNetworkFailure) {
    EXPECT_TRUE(wipe_offered(0, 500));
    EXPECT_FALSE(wipe_offered(1'000, 1'000 + 119'999));
    EXPECT_TRUE(wipe_offered(1'000, 1'000 + 120'000));
}

TEST(KeyResetNotice, TheBodyFollowsTheStorageMode) {
    EXPECT_EQ(key_reset_body_id(settings::CaseStorageMode::LocalOnly), "cases-key-reset-body-local");
    EXPECT_EQ(key_reset_body_id(settings::CaseStorageMode::CloudSync), "cases-key-reset-body-cloud");
    EXPECT_EQ(key_reset_body_id(std::nullopt), "cases-key-reset-body-cloud");
    EXPECT_FLOAT_EQ(key_reset_height(20, 100, 4), 278.0f);
}

class StorageSwitchFlow : public CaseWorld {
protected:
    // A case known here and in the cloud under local-only storage, and the mark of a cloud wipe
    // that an earlier run did not finish. A wipe run again waits at its vehicle list until
    // `wipe_release` is set, so that the test sees it run.
    void unfinished_wipe() {
        cases::CaseDetail d = detail("c1", "srv-1", "ABC1D23");
        d.captures.front().media.clear();
        file_synced_case(d);
        mode(settings::CaseStorageMode::LocalOnly);
        ASSERT_TRUE(sync::mark_wipe_started());
        cloud_.script("GET", "/cases/vehicles",
                      {.body = R"({"vehicles":[{"externalId":"veh-a","plate":"ABC1D23"}],"hasNext":false})",
                       .hold = [this] { (void)test_support::wait_until([this] { return wipe_release.load(); }); }});
    }
    // The wipe run again, shown as the user's switch shows it: the hint while it runs, then its
    // report; nothing is left in the cloud and the job removes the mark once its report is out.
    void expect_wipe_run_again() {
        frames_until([&] { return app.storage.wipe_job.has_value(); });
        EXPECT_EQ(app.canvas.status_hint, tr("storage-wipe-started"));
        wipe_release = true;
        frames_until([&] { return !app.storage.wipe_job; });
        EXPECT_EQ(app.canvas.status_hint, tr("storage-wipe-done", {{"cases", 1}}));
        EXPECT_FALSE(app.storage.storage_notice) << *app.storage.storage_notice;
        EXPECT_FALSE(cloud_.has_case_detail("srv-1"));
        EXPECT_EQ(cloud_.vehicle_count(), 0u);
        ASSERT_TRUE(test_support::threads_ended("cases-wipe-remote"));
        EXPECT_FALSE(sync::wipe_marked());
    }
    std::atomic<bool> wipe_release{false};

    // A click on the button labelled `label`, once it is drawn: the pointer over it for a frame,
    // pressed for the next, released for the one after.
    void click(const std::string& label) {
        std::vector<ImRect> at;
        frames_until([&] {
            at = test_support::drawn_text(label);
            return !at.empty();
        });
        if (at.empty()) return;
        const ImVec2 centre = at.front().GetCenter();
        for (const bool down : {false, true, false}) {
            test_support::HeadlessImGui::mouse(centre, down);
            frame();
        }
    }
    bool window_shown(std::string_view id) {
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
            if (std::string_view(w->Name).ends_with(std::string("###modal-") + std::string(id)) && w->Active) return true;
        }
        return false;
    }
};

TEST_F(StorageSwitchFlow, ADownloadWorkerGoneWithoutItsReportEndsTheFlow) {
    auto [tx, rx] = util::make_channel<sync::HydrateReport>();
    HydrateJob job;
    job.messages = std::move(rx);
    app.storage.hydrate_job = std::move(job);
    ASSERT_TRUE(tx.send(sync::HydrateProgress{1, 3}));
    frame();
    EXPECT_TRUE(app.storage.hydrate_job);
    EXPECT_TRUE(window_shown("storage-hydrate"));
    { auto gone = std::move(tx); }
    frame();
    EXPECT_FALSE(app.storage.hydrate_job);
    EXPECT_EQ(app.storage.storage_notice, tr("storage-hydrate-failed"));
    EXPECT_EQ(current_mode(), settings::CaseStorageMode::CloudSync);
    frame();
    EXPECT_FALSE(window_shown("storage-hydrate"));
    EXPECT_TRUE(window_shown("storage-notice"));
}

TEST_F(StorageSwitchFlow, ASwitchWaitsWhileAnotherStorageJobRuns) {
    auto [tx, rx] = util::make_channel<sync::PushReport>();
    app.storage.promote_job = std::move(rx);
    app.requests.storage_switch_to = settings::CaseStorageMode::LocalOnly;
    frame();
    EXPECT_FALSE(window_shown("storage-to-local"));
    ASSERT_TRUE(tx.send(sync::PushDone{0, 0, 0, 0}));
    frame();
    EXPECT_FALSE(app.storage.promote_job);
    EXPECT_EQ(app.canvas.status_hint, tr("storage-promote-none"));
    frame();
    EXPECT_TRUE(window_shown("storage-to-local"));
    EXPECT_EQ(app.requests.storage_switch_to, settings::CaseStorageMode::LocalOnly);
}

TEST_F(StorageSwitchFlow, ToLocalOnlyWithTheCloudWipedAndBackWithEveryLocalCasePushed) {
    cases::CaseDetail d = detail("c1", "srv-1", "ABC1D23");
    d.captures.front().media.clear();  // no media side here: nothing to download
    file_synced_case(d);
    app.start_hydrate_job();
    ASSERT_TRUE(app.storage.hydrate_job);
    frames_until([&] { return !app.storage.hydrate_job && !app.storage.wipe_job; });
    EXPECT_EQ(current_mode(), settings::CaseStorageMode::LocalOnly);
    EXPECT_EQ(app.canvas.status_hint, tr("storage-wipe-done", {{"cases", 1}}));
    EXPECT_FALSE(app.storage.storage_notice) << *app.storage.storage_notice;
    EXPECT_FALSE(cloud_.has_case_detail("srv-1"));
    const auto kept = find_case_detail(app.case_store.mirror, "local-d-c1");
    ASSERT_TRUE(kept) << "the diagnostic stays here, now local-only";
    EXPECT_TRUE(kept->external_id.empty());

    const size_t posts_before = cloud_.case_count();
    app.start_promote_job();
    EXPECT_EQ(current_mode(), settings::CaseStorageMode::CloudSync);
    EXPECT_EQ(app.canvas.status_hint, tr("storage-promote-started"));
    frames_until([&] { return !app.storage.promote_job; });
    EXPECT_EQ(app.canvas.status_hint, tr("storage-promote-done", {{"cases", 1}, {"media", 0}}));
    wait_until([&] { return cloud_.case_count() > posts_before || cloud_.cases().contains("c1"); });
}

// A start that finds the mark of a cloud wipe an earlier run did not finish runs the wipe again
// and shows it as the user's switch does: the hint while it runs, then its report.
TEST_F(StorageSwitchFlow, AStartThatFindsAnUnfinishedWipeRunsItAgain) {
    unfinished_wipe();
    // What App::create leaves for the first frames, with the start's own answer to the question.
    app.storage.wipe_resume_question = [] { return sync::wipe_to_resume({}); };
    expect_wipe_run_again();
}

// The user's own choice of a storage mode after a cloud wipe was cut off (its mark outlived a
// start whose mirror did not open, or a second window's run) is the last word: no later start
// runs that wipe, whatever the mode chosen and however the user came back to local-only storage.
TEST_F(StorageSwitchFlow, TheUsersNextChoiceOfAStorageModeDropsTheMarkOfAnUnfinishedWipe) {
    cases::CaseDetail d = detail("c1", "srv-1", "ABC1D23");
    d.captures.front().media.clear();
    file_synced_case(d);
    using Choice = std::pair<settings::CaseStorageMode, const char*>;  // the switch asked for, the button
    const Choice keep{settings::CaseStorageMode::LocalOnly, "storage-keep-in-cloud"};
    struct Row {
        const char* what;
        std::vector<Choice> choices;
    };
    const Row rows[] = {
        {"keep in the cloud", {keep}},
        {"to the cloud with new diagnostics only, and back", {{settings::CaseStorageMode::CloudSync, "storage-only-new"}, keep}},
        {"to the cloud with everything sent, and back", {{settings::CaseStorageMode::CloudSync, "storage-send-all"}, keep}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        mode(settings::CaseStorageMode::LocalOnly);
        ASSERT_TRUE(sync::mark_wipe_started());
        for (const auto& [to, button] : r.choices) {
            app.requests.storage_switch_to = to;
            click(text(button));
            frames_until([&] { return !app.storage.job_running() && !app.requests.storage_switch_to; });
            EXPECT_EQ(current_mode(), to);
        }
        ASSERT_TRUE(settings::wait_for_background_saves(test_support::kPatience));
        EXPECT_FALSE(sync::wipe_marked());
        EXPECT_FALSE(sync::wipe_to_resume({})) << "the next start would wipe the cloud";
    }
    EXPECT_TRUE(cloud_.has_case_detail("srv-1"));
}

// A choice that drops the mark of a cut-off wipe also takes back the deletions that wipe had
// queued: the case and the vehicle they named stay in the cloud, as the user chose, and the case
// is known here as synced again; the user's own deletion still goes. The choice is made before
// the cloud is back: a deletion that went out unanswered waits under the declined mark until the
// cloud says the copy is still there, at the next start.
TEST_F(StorageSwitchFlow, AChoiceThatDropsAnUnfinishedWipeTakesBackTheDeletionsItQueued) {
    cases::CaseDetail d = detail("c1", "srv-1", "ABC1D23");
    d.captures.front().media.clear();
    file_synced_case(d);
    cloud_.put_case_detail("srv-mine", "{}");
    ASSERT_TRUE(sync::write_tombstone({sync::CaseTombstone{"mine", "srv-mine"}}));
    // The wipe cut off after its work, before its report: its pass found the cloud away.
    mode(settings::CaseStorageMode::LocalOnly);
    ASSERT_TRUE(sync::mark_wipe_started());
    cloud_.set_outage(test_support::FakeCloud::Reply{.drop = true});
    EXPECT_TRUE(sync::wipe_remote().pending);
    ASSERT_TRUE(sync::has_pending_remote_case_delete());

    app.requests.storage_switch_to = settings::CaseStorageMode::CloudSync;
    click(text("storage-only-new"));
    frames_until([&] { return !app.storage.job_running() && !app.requests.storage_switch_to; });
    ASSERT_TRUE(settings::wait_for_background_saves(test_support::kPatience));
    EXPECT_EQ(current_mode(), settings::CaseStorageMode::CloudSync);
    // Declined, or gone when the case's deletion was not the one that went out unanswered.
    if (const auto mark = sync::read_wipe_mark()) {
        EXPECT_TRUE(mark->declined);
    }

    cloud_.set_outage(std::nullopt);
    sync::drain_delete_outbox();
    EXPECT_TRUE(cloud_.has_case_detail("srv-1")) << "sent while declined";
    EXPECT_FALSE(sync::wipe_to_resume({}));
    EXPECT_FALSE(sync::wipe_marked());
    sync::drain_delete_outbox();
    EXPECT_TRUE(cloud_.has_case_detail("srv-1"));
    EXPECT_EQ(cloud_.vehicle_count(), 1u);
    EXPECT_FALSE(cloud_.has_case_detail("srv-mine"));
    EXPECT_EQ(sync::delivered_external_id("c1"), "srv-1");
    EXPECT_EQ(column("SELECT external_id FROM case_details WHERE case_client_uuid = ?1", "c1"), "srv-1");
}

// A choice whose removal of the mark fails is not saved: local-only storage saved beside the mark
// would have the next start run the wipe the user has just chosen against.
TEST_F(StorageSwitchFlow, AChoiceIsNotSavedBesideAMarkItCouldNotRemove) {
    settings::save_settings();  // the cloud, as this window found it
    // What cannot be removed stands at the mark's name: a folder with something in it.
    std::filesystem::create_directories(*sync::wipe_mark_path() / "held");
    ASSERT_TRUE(sync::wipe_marked());
    const auto saved = save_chosen_storage_mode(settings::CaseStorageMode::LocalOnly).recv_for(test_support::kPatience);
    ASSERT_TRUE(saved.value);
    EXPECT_FALSE(*saved.value) << "reported as applied";
    ASSERT_TRUE(settings::wait_for_background_saves(test_support::kPatience));
    settings::load_settings();  // what the next start reads
    EXPECT_EQ(current_mode(), settings::CaseStorageMode::CloudSync);
    EXPECT_FALSE(sync::wipe_to_resume({})) << "the next start would wipe the cloud";
}

// A choice whose take-back cannot run is not applied, and the user is told why: the status line
// does not claim the mode that was refused, and the mode stays the one saved.
TEST_F(StorageSwitchFlow, AChoiceThatCannotBeAppliedSaysSo) {
    settings::save_settings();  // the cloud, as this window found it
    std::filesystem::create_directories(*sync::wipe_mark_path() / "held");
    app.requests.storage_switch_to = settings::CaseStorageMode::LocalOnly;
    click(text("storage-keep-in-cloud"));
    frames_until([&] { return !app.storage.job_running() && !app.requests.storage_switch_to; });
    EXPECT_EQ(app.canvas.status_hint, tr("tip-buttons"));
    const std::string told = tr("storage-choice-not-applied", {{"error", "\x01"}});
    const size_t cut = told.find('\x01');
    ASSERT_NE(cut, std::string::npos);
    ASSERT_TRUE(app.storage.storage_notice);
    EXPECT_TRUE(app.storage.storage_notice->starts_with(told.substr(0, cut)) &&
                app.storage.storage_notice->ends_with(told.substr(cut + 1)))
        << *app.storage.storage_notice;
    EXPECT_EQ(current_mode(), settings::CaseStorageMode::CloudSync);
}

// A window that takes the outboxes over from the window that drained them finishes a cloud wipe
// that one left unfinished, as a start does: the frame asks, then shows the wipe and its report.
TEST_F(StorageSwitchFlow, AWindowThatTakesTheOutboxesOverRunsAnUnfinishedWipeAgain) {
    unfinished_wipe();
    // This window's start asked while the other window drained, and kept the question.
    app.storage.resume_wipe = [] { return sync::wipe_to_resume({}); };
    frame();
    EXPECT_FALSE(app.storage.wipe_job);
    // The program's own take-over, on the thread of its claim of the outbox lock.
    const auto take_over = StartupServices::system().take_over_drains;
    sync::set_media_side({});
    ASSERT_TRUE(take_over);
    std::thread claim = util::spawn_named("cases-outbox-claim", take_over);
    expect_wipe_run_again();
    claim.join();
}

}  // namespace
}  // namespace app
