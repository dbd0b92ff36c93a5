// The controller behind the update bar: answers, the job's messages, and the relaunch that
// waits for saves in flight.
#include "app/updates/update_prompt.hpp"

#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <mutex>
#include <thread>

#include "announcements/cta.hpp"
#include "app/cases/save_jobs.hpp"
#include "app/frame_driver.hpp"
#include "app/updates/announcement_banner.hpp"
#include "app/updates/update_recheck.hpp"
#include "settings/settings_file.hpp"
#include "settings/store.hpp"
#include "support/deadline.hpp"
#include "support/env_guard.hpp"
#include "support/private_home.hpp"
#include "support/temp_dir.hpp"
#include "ui/updates/windows.hpp"

namespace app {
namespace {

using updater::UpdateJobMessage;
namespace job = updater::job;

// A launch whose temporary folder is a test's own; it records the end of the process.
class TempLaunch final : public RecorderLaunch {
public:
    explicit TempLaunch(std::filesystem::path dir) : dir_(std::move(dir)) {}
    int ended = 0;
    // No monitor is needed: the relaunch records nothing.
    std::optional<MonitorSize> primary_monitor_size() override { return std::nullopt; }
    util::Result<std::filesystem::path> temp_dir() override { return dir_; }
    // An error, so the relaunch has to take the program from relaunch_exe and not from the running
    // one.
    util::Result<std::filesystem::path> current_exe() override { return std::unexpected(std::string("none")); }
    // Fails with a telling text, so a relaunch that came this way would show up in update_error.
    util::Status start(const std::vector<std::string>&) override { return util::fail("the relaunch starts through its hook"); }
    // Only counts, since really ending the process would end the test run.
    void end_process() override { ++ended; }

private:
    std::filesystem::path dir_;
};

// Drives the controller without frames: answer() hands it the fixture's state, offer and hooks,
// and the start_job hook keeps the job's sender and control, so that a test plays the worker by
// sending on tx_ and then calling apply_update_messages. Tests that build an AppDriver work on
// that application's own prompt state and hooks instead.
class UpdatePrompt : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = settings::get();
        env_.set("QUORVALEN_API_BASE", std::nullopt);
        // Each start replaces tx_ and control_, so they belong to the latest job; sending on tx_
        // before a first start reaches nobody.
        hooks_.start_job = [this](const updater::Manifest&, util::Sender<UpdateJobMessage> tx,
                                  std::shared_ptr<updater::UpdateJobControl> control) {
            ++starts_;
            tx_ = std::move(tx);
            control_ = std::move(control);
            // Tells the controller that the job did start.
            return true;
        };
        hooks_.open_download_page = [this] { ++pages_; };
        offer_ = updater::AvailableUpdate{updater::Manifest{.version = "4.1.0", .size = 1000}, false};
    }
    void TearDown() override {
        (void)settings::wait_for_background_saves(std::chrono::seconds(10));
        settings::store().replace(saved_);
    }
    // The call may empty offer_, as Dismiss and Later do.
    void answer(UpdatePromptAnswer a) { handle_update_prompt(state_, offer_, manifest_, a, hooks_); }

    test_support::PrivateHome home_;
    test_support::EnvGuard env_;
    settings::Settings saved_;
    UpdatePromptHooks hooks_;
    UpdatePromptState state_;
    std::optional<updater::AvailableUpdate> offer_;
    // Kept apart from offer_, so that the manifest is still there once an answer has emptied the
    // offer.
    updater::Manifest manifest_{.version = "4.1.0", .size = 1000};
    util::Sender<UpdateJobMessage> tx_;
    std::shared_ptr<updater::UpdateJobControl> control_;
    int starts_ = 0, pages_ = 0;
};

TEST_F(UpdatePrompt, JobMessagesDriveTheProgressAndEndInFailureOrInstall) {
    // Open beforehand, so that the answer can be seen to close it.
    state_.show_update_details = true;
    answer(UpdatePromptAnswer::UpdateNow);
    ASSERT_TRUE(state_.update_job);
    EXPECT_FALSE(state_.show_update_details);
    // Before the first message the total already comes from the manifest's size.
    EXPECT_EQ(state_.update_job->progress, (UpdateProgress{.total = 1000}));
    answer(UpdatePromptAnswer::UpdateNow);
    EXPECT_EQ(starts_, 1) << "one job at a time";

    // The messages queue up, and the single call below takes them all in order.
    tx_.send(job::Reconnecting{2, 11});
    tx_.send(job::Progress{400, 1000});
    tx_.send(job::Progress{600, 1000});
    EXPECT_TRUE(apply_update_messages(state_));
    // 600 replaces 400 and is not added to it, and the 2 and 11 of the reconnect outlast the
    // progress messages that follow.
    EXPECT_EQ(state_.update_job->progress, (UpdateProgress{600, 1000, 2, 11, false, false}));
    tx_.send(job::Installing{});
    tx_.send(job::Failed{"replace executable: EROFS"});
    // False means that no job is left to poll.
    EXPECT_FALSE(apply_update_messages(state_));
    EXPECT_EQ(state_.update_error, "replace executable: EROFS");

    answer(UpdatePromptAnswer::UpdateNow);  // a retry clears the failure
    EXPECT_FALSE(state_.update_error);
    // Dropping the only sender closes the channel. An end without Failed or Installed counts as a
    // failure with a text of its own.
    tx_ = {};  // the worker vanished
    EXPECT_FALSE(apply_update_messages(state_));
    EXPECT_EQ(state_.update_error, std::string(kWorkerGone));

    state_.update_error.reset();
    answer(UpdatePromptAnswer::UpdateNow);
    // An install ends the job too, but leaves the path of the new program, which a later frame
    // uses for the relaunch.
    tx_.send(job::Installed{"/opt/q/quorvalen"});
    EXPECT_FALSE(apply_update_messages(state_));
    EXPECT_EQ(state_.relaunch_exe, std::filesystem::path("/opt/q/quorvalen"));
    EXPECT_FALSE(state_.update_error);
}

TEST_F(UpdatePrompt, CancelDropsTheJobUnlessItIsInstalling) {
    answer(UpdatePromptAnswer::UpdateNow);
    // Gives the first job's progress values of its own, so that the fresh snapshot checked further
    // down cannot pass by chance.
    tx_.send(job::Reconnecting{3, 11});
    apply_update_messages(state_);
    answer(UpdatePromptAnswer::Cancel);
    EXPECT_FALSE(state_.update_job);
    // The shared control outlives the dropped job, which is how a worker still running learns of
    // the cancel.
    EXPECT_TRUE(control_->cancelled());
    EXPECT_TRUE(offer_) << "the offer stays";
    // Cancel and begin_install exclude each other: whichever comes first wins. Here it was the
    // cancel.
    EXPECT_FALSE(control_->begin_install()) << "the job may not install after a cancel";

    answer(UpdatePromptAnswer::UpdateNow);
    EXPECT_EQ(state_.update_job->progress, (UpdateProgress{.total = 1000})) << "a fresh snapshot";
    // The test takes the worker's step into the install, after which a cancel comes too late.
    ASSERT_TRUE(control_->begin_install());
    answer(UpdatePromptAnswer::Cancel);
    EXPECT_TRUE(state_.update_job) << "too late: the install goes on";
}

TEST_F(UpdatePrompt, LaterRemembersTheVersionDismissDoesNot) {
    answer(UpdatePromptAnswer::ShowDetails);
    EXPECT_TRUE(state_.show_update_details);
    answer(UpdatePromptAnswer::OpenDownloadPage);
    EXPECT_EQ(pages_, 1);
    state_.update_error = "x";
    answer(UpdatePromptAnswer::Dismiss);
    EXPECT_FALSE(offer_);
    EXPECT_FALSE(state_.update_error);
    // Dismiss drops the offer for now and stores nothing, while Later, below, stores the version.
    EXPECT_FALSE(settings::get().dismissed_update_version);

    // Dismiss emptied the offer, so Later needs a new one.
    offer_ = updater::AvailableUpdate{manifest_, false};
    answer(UpdatePromptAnswer::Later);
    EXPECT_FALSE(offer_);
    EXPECT_EQ(settings::get().dismissed_update_version, "4.1.0");
}

// The relaunch after an install: it waits for saves in flight, then writes the window's work as
// a restart state, starts the new program with it and ends only once the new program has
// started. A new program that did not start leaves this window as it was, with the reason.
TEST_F(UpdatePrompt, RelaunchHandsTheWorkToTheNewProgramOnceSavesAreDone) {
    // Each round builds its own application and folder, so nothing carries over from the start
    // that worked to the one that fails.
    for (const bool new_program_starts : {true, false}) {
        SCOPED_TRACE(new_program_starts ? "starts" : "does not start");
        AppDriver d;
        test_support::TempDir temp;
        // Shared with the application, so that the test can read the count afterwards.
        auto launch = std::make_shared<TempLaunch>(temp.path());
        d.app.recording.launch = launch;
        // There is no real window here; the fixed place is what the state must carry over.
        d.app.recording.window = [] {
            RecordingWindow w;
            w.outer_pos = std::array<float, 2>{40.0f, 30.0f};
            w.inner_size = std::array<float, 2>{1100.0f, 700.0f};
            return w;
        };
        CurrentCase open_case;
        open_case.case_uuid = "c-1";
        open_case.plate = "ABC1D23";
        d.app.case_state.current_case = open_case;

        // Guards argv and handed, so that the hook may be called on a thread other than the
        // test's.
        std::mutex m;
        std::vector<std::string> argv;
        std::optional<PersistedState> handed;  // the state as the new program finds it
        d.app.update_hooks.relaunch = [&](const std::filesystem::path&, const std::vector<std::string>& a) -> util::Status {
            std::lock_guard lock(m);
            argv = a;
            // The arguments are the program, two flags and the state's path, so the path is a[3].
            // It is loaded inside the hook because the file is removed after a failed start.
            if (a.size() == 4) {
                if (auto s = PersistedState::load(a[3])) handed = std::move(*s);
            }
            if (new_program_starts) return {};
            return std::unexpected(std::string("the new program ended with exit code 3 before it started"));
        };
        // Stands for a finished install: this path is what asks for the relaunch.
        d.app.update_prompt.relaunch_exe = "/opt/q/quorvalen";
        // Counts as one save in flight. It has to be taken off again below, or the relaunch would
        // go on waiting.
        save_jobs_in_flight().fetch_add(1);
        d.frame();
        d.frame();
        EXPECT_FALSE(d.app.update_prompt.relaunching) << "a save is in flight";
        save_jobs_in_flight().fetch_sub(1);
        // Goes on while the relaunch is either asked for or running; the deadline keeps one that
        // never ends from hanging the test.
        for (const test_support::Deadline patience; !patience.passed() && (d.app.update_prompt.relaunch_exe || d.app.update_prompt.relaunching);) {
            d.frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::lock_guard lock(m);
        ASSERT_EQ(argv.size(), 4u);
        EXPECT_EQ(std::vector<std::string>(argv.begin(), argv.begin() + 3),
                  (std::vector<std::string>{"/opt/q/quorvalen", "--after-update", "--restore-state"}));
        // The state lies in the folder the launch names, and check_recording_paths below is given
        // that same folder.
        EXPECT_EQ(std::filesystem::path(argv[3]).parent_path(), temp.path());
        ASSERT_TRUE(handed) << "the state is written before the new program starts";
        EXPECT_EQ(handed->drawing_state, d.app.canvas.drawing_state);
        // Makes sure the comparison above was not between two empty drawings.
        EXPECT_FALSE(handed->drawing_state.arrows.empty());
        EXPECT_EQ(handed->current_case, open_case);
        EXPECT_EQ(handed->window_pos, (std::array<float, 2>{40.0f, 30.0f}));
        EXPECT_TRUE(check_recording_paths(*handed, temp.path())) << "the new program accepts it";
        if (new_program_starts) {
            EXPECT_EQ(launch->ended, 1);
            EXPECT_FALSE(d.app.update_prompt.update_error);
        } else {
            EXPECT_EQ(launch->ended, 0);
            // The hook's reason reaches the user with "relaunch: " put before it.
            EXPECT_EQ(d.app.update_prompt.update_error,
                      "relaunch: the new program ended with exit code 3 before it started");
            EXPECT_FALSE(std::filesystem::exists(argv[3])) << "the unused state is removed";
        }
    }
}

// A refused link is not opened but still counts as the call to action.
TEST_F(UpdatePrompt, AnnouncementAnswersRecordTheListsAndOpenOnlyAllowedLinks) {
    using ui::announcement_bar::AnnouncementAction;
    std::vector<std::string> opened;
    const auto open = [&](std::string url) { opened.push_back(std::move(url)); };
    const std::string domain(announcements::maker_domain());
    // The first address lies outside the allowed domain, the second on a subdomain of it. Each
    // address also serves as the announcement's id, so the last entry of a list tells which round
    // wrote it.
    for (const std::string& url : std::vector<std::string>{"https://evil.test/x", "https://news." + domain + "/x"}) {
        std::optional<announcements::Announcement> a =
            announcements::Announcement{.id = url, .cta = announcements::Cta{{}, url}};
        handle_announcement_banner(a, AnnouncementAction::CallToAction, open);
        EXPECT_FALSE(a);
        const auto s = settings::get();
        EXPECT_EQ(s.acted_announcement_ids.back(), url);
        EXPECT_EQ(s.seen_announcement_ids.back(), url);
    }
    EXPECT_EQ(opened, std::vector<std::string>{"https://news." + domain + "/x"});

    std::optional<announcements::Announcement> closed = announcements::Announcement{.id = "closed"};
    handle_announcement_banner(closed, AnnouncementAction::Close, open);
    EXPECT_FALSE(closed);
    EXPECT_EQ(settings::get().seen_announcement_ids.back(), "closed");
    // Closing counts as seen but not as acted on. The loop above left entries in the acted list,
    // so back() has one to read.
    EXPECT_NE(settings::get().acted_announcement_ids.back(), "closed");
}

// The surfaces the frame lays out for an offer: the bar for an optional one (its details window
// on request), the window that blocks the main window for a mandatory one.
TEST_F(UpdatePrompt, FrameShowsTheBarOrTheMandatoryWindow) {
    AppDriver d;
    // ImGui also finds windows laid out in earlier frames only, so a window counts as shown just
    // when it is active too.
    const auto active = [](const char* name) {
        const ImGuiWindow* w = ImGui::FindWindowByName(name);
        return w != nullptr && w->Active;
    };
    const auto active_dialog = [&](uint64_t id, ImVec2 size) {
        return active(dialog_window_name({id, "Quorvalen", size}).c_str());
    };
    // Holding the sender keeps the check running until the test answers it.
    util::Sender<updater::UpdateCheckResult> check_tx;
    d.app.recheck_starter = [&](util::Sender<updater::UpdateCheckResult> tx) {
        check_tx = std::move(tx);
        return true;
    };
    d.app.dialogs.about.open_dialog();
    // The request the dialog passes on; the next frame takes it and calls the starter.
    d.app.dialogs.about.check_requested = true;
    d.frame();
    EXPECT_TRUE(d.app.dialogs.about.checking);
    EXPECT_TRUE(check_tx.send(updater::AvailableUpdate{manifest_, false}));
    // Sending alone changes nothing in the feeds: the receiver stays until a frame takes the
    // result.
    EXPECT_TRUE(d.app.feeds.update_recheck_receiver.has_value());
    d.frame();
    EXPECT_FALSE(d.app.feeds.update_recheck_receiver.has_value());
    EXPECT_FALSE(d.app.dialogs.about.checking);
    // An offer closes the About dialog, so that the bar takes over.
    EXPECT_FALSE(d.app.dialogs.about.open);
    EXPECT_TRUE(active("app_update")) << "the bar shows in the frame the check's result arrives";
    // The bar by itself does not count as an update window; the details and the mandatory window
    // do.
    EXPECT_FALSE(d.app.update_windows_open());

    d.app.update_prompt.show_update_details = true;
    d.frame();
    EXPECT_TRUE(active_dialog(ui::update_view::kUpdateAvailableViewportId, ui::update_view::update_available_size(false)));
    EXPECT_TRUE(d.app.update_windows_open());

    // Changed while the details are open, so that one frame has to swap both the bar and the
    // details for the mandatory window.
    d.app.feeds.available_update->mandatory = true;
    d.frame();
    EXPECT_FALSE(active("app_update"));
    EXPECT_FALSE(d.app.update_prompt.show_update_details) << "the mandatory window stands in for the details";
    EXPECT_TRUE(active_dialog(ui::update_view::kMandatoryUpdateViewportId, ui::update_view::mandatory_update_size(false, false)));
    EXPECT_TRUE(d.app.update_windows_open());
}

}  // namespace
}  // namespace app
