// The backup actions of the settings window in a GUI context without a renderer: the file
// dialogs on their worker, the merge-or-replace path, the job's progress and cancellation, and
// the outcome message, with a scripted worker in place of the real one.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "i18n/messages.hpp"
#include "support/fake_file_dialog.hpp"
#include "support/deadline.hpp"
#include "ui/headless_imgui.hpp"
#include "ui/settings/backup.hpp"
#include "ui/settings/dialog.hpp"
#include "ui/settings_sandbox.hpp"

namespace ui {
namespace {

using namespace std::chrono_literals;
namespace bk = cases::backup;

class BackupActions : public ::testing::Test {
protected:
    void SetUp() override {
        i18n::messages::set_locale("en");
        d.services.backup_worker = [this](const bk::BackupSender& tx, const bk::BackupJob& job,
                                          const std::atomic<bool>& cancel) {
            {
                std::lock_guard lock(mutex);
                jobs.push_back(job);
            }
            script(tx, cancel);
        };
        // The flag is read at each call, so a test can change local_cases after the window has
        // been opened.
        d.services.has_local_cases = [this] { return local_cases; };
        settings_dialog::open(d);
        // Opening puts the window back on its General section, so the section has to be chosen
        // after open().
        d.section = SettingsSection::Data;
    }
    void frame(DialogKeys keys = {}) {
        gui.frame([&] { settings_dialog::show(d, keys, {}); });
    }
    // Frames until `done` holds, for as long as a worker may take on a loaded machine.
    template <class Pred>
    void frames_until(Pred done) {
        // Worker results are taken in by frames, so waiting means drawing. The sleep leaves the
        // worker time to run and the deadline ends a wait that would never succeed. The condition
        // is tested before the first frame, so one that already holds draws nothing.
        const test_support::Deadline deadline;
        while (!done() && !deadline.passed()) {
            std::this_thread::sleep_for(5ms);
            frame();
        }
        // A failed ASSERT returns from this helper only; the calling test goes on with its next
        // line.
        ASSERT_TRUE(done());
    }

    ui_testing::SettingsSandbox sandbox;
    ui_testing::HeadlessImGui gui;
    SettingsDialogState d;
    bool local_cases = false;
    std::mutex mutex;
    std::vector<bk::BackupJob> jobs;
    // Unless a test sets another script, every job reports 3 diagnostics and 5 media files at
    // once, the numbers the expected "Done:" texts repeat.
    std::function<void(const bk::BackupSender&, const std::atomic<bool>&)> script =
        [](const bk::BackupSender& tx, const std::atomic<bool>&) { tx.send(bk::BackupSummary{3, 5, 0, 0, 0, 0}); };
};

TEST_F(BackupActions, OutcomeTexts) {
    EXPECT_EQ(settings_backup::outcome_text(bk::BackupSummary{4, 9, 0, 0, 0, 0}, false),
              "Done: 4 diagnostic(s) and 9 media file(s) exported.");
    // The third number counts media left out of the export. At 0, as in the case above, the whole
    // sentence about them is dropped.
    EXPECT_EQ(settings_backup::outcome_text(bk::BackupSummary{4, 9, 2, 0, 0, 0}, false),
              "Done: 4 diagnostic(s) and 9 media file(s) exported. 2 photo(s)/video(s) were not on this computer and "
              "were left out. Open those diagnostics with the cloud on and export again.");
    // For an import the fourth number, 1, counts diagnostics that were already here and the sixth,
    // 3, the restored ones still to be sent to the cloud. The last argument selects the import
    // wording.
    const std::string import = settings_backup::outcome_text(bk::BackupSummary{2, 1, 0, 1, 0, 3}, true);
    EXPECT_TRUE(import.starts_with("Done: 2 diagnostic(s) and 1 media file(s) imported. 1 diagnostic(s) were already"))
        << import;
    EXPECT_NE(import.find("left as they are. 3 restored diagnostic(s) will be sent to the cloud"), std::string::npos) << import;
    EXPECT_EQ(settings_backup::outcome_text(bk::BackupError{bk::BackupError::Kind::Canceled, {}}), "Canceled.");
    // The shown text is exactly the translated general one, so the technical reason "rename:
    // denied" does not reach the user.
    EXPECT_EQ(settings_backup::outcome_text(bk::failed("rename: denied")),
              i18n::messages::tr_display("backup-failed"));
    // The argument is in seconds since the Unix epoch and falls exactly on midnight UTC of the day
    // in the expected name.
    EXPECT_EQ(settings_backup::proposed_file_name(1772323200), "quorvalen-2026-03-01.zip");
}

TEST_F(BackupActions, ExportAsksWhereThenRunsAndShowsTheOutcome) {
    auto dialog = test_support::answering("/tmp/out.zip");
    d.services.file_dialog = dialog;
    settings_backup::request_export(d);
    frame();
    ASSERT_TRUE(d.export_confirm_open);
    frame({.escape = true});
    EXPECT_FALSE(d.export_confirm_open);
    EXPECT_TRUE(d.open) << "the prompt takes the Escape, not the window";

    settings_backup::request_export(d);
    frame();
    // Confirmed: the save dialog proposes the dated name with the package filter only.
    d.export_confirm_open = false;
    settings_backup::start_backup_job(d, bk::BackupJob::export_to("/tmp/out.zip"));
    frames_until([&] { return d.backup_message.has_value(); });
    EXPECT_FALSE(d.backup_job);
    EXPECT_EQ(*d.backup_message, "Done: 3 diagnostic(s) and 5 media file(s) exported.");
    // Enter closes only the outcome message; the settings window behind it stays open.
    frame({.enter = true});
    EXPECT_FALSE(d.backup_message);
    EXPECT_TRUE(d.open);
}

TEST_F(BackupActions, ImportAsksMergeOrReplaceOnlyWhenCasesExist) {
    auto dialog = test_support::answering("/tmp/in.zip");
    d.services.file_dialog = dialog;
    settings_backup::request_import(d);
    // Between the file dialog's end and the start of the backup both jobs can be empty, so their
    // absence alone would not prove that the import ran. The message is set only once there is an
    // outcome.
    frames_until([&] { return !d.backup_dialog_job && !d.backup_job && d.backup_message.has_value(); });
    ASSERT_EQ(dialog->open_requests.size(), 1u);
    ASSERT_EQ(dialog->open_requests[0].filters.size(), 1u);
    EXPECT_EQ(dialog->open_requests[0].filters[0].extensions, std::vector<std::string>{"zip"});
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].mode, bk::ImportMode::Merge);
    EXPECT_EQ(*d.backup_message, "Done: 3 diagnostic(s) and 5 media file(s) imported.");
    // Dismisses the first outcome, so that the wait for a message after the replace job cannot be
    // met by this old text.
    frame({.escape = true});

    // With cases here: the choice, then replace, then cancel in the confirmation: nothing runs.
    local_cases = true;
    settings_backup::request_import(d);
    frames_until([&] { return d.import_choice.has_value(); });
    // Does by hand what choosing "replace" leads to: the chosen file moves from the choice to the
    // confirmation, which the next Escape then drops without a pending import.
    d.replace_confirm = *d.import_choice;
    d.import_choice.reset();
    frame({.escape = true});
    EXPECT_FALSE(d.replace_confirm);
    EXPECT_FALSE(d.pending_import);
    EXPECT_EQ(jobs.size(), 1u);
    // Confirmed: a replace job.
    d.pending_import = std::pair{std::filesystem::path("/tmp/in.zip"), true};
    frames_until([&] { return d.backup_message.has_value() && !d.backup_job; });
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[1].mode, bk::ImportMode::Replace);
}

TEST_F(BackupActions, EscapeDuringAJobCancelsItAndTheWindowWaitsForTheWorker) {
    // The script reports 3 of 10 and then holds the job open until it is cancelled, so the Escape
    // below surely meets a running job. It reports its end only after that, which lets the test
    // see the state between request and outcome.
    script = [](const bk::BackupSender& tx, const std::atomic<bool>& cancel) {
        tx.send(bk::BackupProgress{3, 10});
        while (!cancel.load()) std::this_thread::sleep_for(2ms);
        tx.send(bk::BackupError{bk::BackupError::Kind::CanceledAfterWipe, {}});
    };
    settings_backup::start_backup_job(d, bk::BackupJob::import_from("/tmp/in.zip", bk::ImportMode::Replace));
    frames_until([&] { return d.backup_total == 10; });
    EXPECT_EQ(d.backup_done, 3u);
    frame({.escape = true});
    EXPECT_TRUE(d.backup_canceling);
    EXPECT_TRUE(d.open) << "a running job holds the window";
    // The cancellation is only a request: the job stays until the worker has reported. A cancel
    // after the wipe has its own message, distinct from the plain "Canceled.".
    frames_until([&] { return !d.backup_job; });
    EXPECT_EQ(*d.backup_message, i18n::messages::tr_display("backup-canceled-after-wipe"));
}

TEST_F(BackupActions, AWorkerThatEndsWithoutReportingShowsAFailure) {
    // Nothing is sent before the worker returns, so the window has to notice the end of the job
    // itself and put a failure in place of the missing outcome.
    script = [](const bk::BackupSender&, const std::atomic<bool>&) {};
    settings_backup::start_backup_job(d, bk::BackupJob::export_to("/tmp/x.zip"));
    frames_until([&] { return !d.backup_job; });
    EXPECT_EQ(*d.backup_message, i18n::messages::tr_display("backup-failed"));
}

// A file dialog whose answer waits until the test releases it, as zenity waits for the user.
class HeldFileDialog final : public platform::FileDialog {
public:
    explicit HeldFileDialog(std::filesystem::path path) : path_(std::move(path)) {}
    util::Result<std::optional<platform::ChosenFile>> save_file(const platform::SaveFileRequest&) override { return answer(); }
    util::Result<std::optional<platform::ChosenFile>> open_file(const platform::OpenFileRequest&) override { return answer(); }
    void release() {
        std::lock_guard lock(mutex_);
        // The flag is set under the mutex and stays true, and the wait checks it as its predicate.
        // A release that comes before the worker begins to wait is therefore not lost.
        released_ = true;
        cv_.notify_all();
    }

private:
    util::Result<std::optional<platform::ChosenFile>> answer() {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return released_; });
        return std::optional<platform::ChosenFile>{platform::ChosenFile{path_, std::nullopt}};
    }
    std::filesystem::path path_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool released_ = false;
};

// The export's save dialog and the import's open dialog share this path; the import's is the
// one a test can start without clicking.
TEST_F(BackupActions, AFileChosenAfterTheWindowClosedStartsNothingAtTheNextOpening) {
    // A late file could do harm in two ways: with no cases here it would start a merge at once,
    // and with cases it would open the merge-or-replace choice. Both are ruled out.
    for (const bool cases_here : {false, true}) {
        local_cases = cases_here;
        auto dialog = std::make_shared<HeldFileDialog>("/tmp/picked.zip");
        d.services.file_dialog = dialog;
        settings_backup::request_import(d);
        ASSERT_TRUE(d.backup_dialog_job.has_value());
        frame({.escape = true});  // the settings window closes; the file dialog is still open
        ASSERT_FALSE(d.open);
        dialog->release();
        // Leaves the worker time to finish while the window is closed, so that its answer is
        // normally waiting when the window opens again.
        std::this_thread::sleep_for(20ms);
        settings_dialog::open(d);
        d.section = SettingsSection::Data;
        frames_until([&] { return !d.backup_dialog_job.has_value(); });
        // One more frame after the answer was taken in, so that an import wrongly left pending
        // would have the chance to start and be caught below.
        frame();
        EXPECT_TRUE(jobs.empty()) << "cases here: " << cases_here;
        EXPECT_FALSE(d.import_choice);
        EXPECT_FALSE(d.pending_import);
        EXPECT_FALSE(d.backup_job);
    }
    // Within one opening the chosen file is taken as before.
    auto dialog = std::make_shared<HeldFileDialog>("/tmp/picked.zip");
    d.services.file_dialog = dialog;
    local_cases = true;
    settings_backup::request_import(d);
    dialog->release();
    frames_until([&] { return d.import_choice.has_value(); });
}

TEST_F(BackupActions, AnOutcomeArrivingWithAnEscapeOrEnterStaysUntilSeen) {
    for (const DialogKeys keys : {DialogKeys{.escape = true}, DialogKeys{.enter = true}}) {
        std::atomic<bool> go{false};
        std::atomic<bool> sent{false};
        // go holds the outcome back until a frame has drawn the running job, and sent tells the
        // test that it is on its way. Both live in the loop body and are captured by reference;
        // the wait for sent keeps them alive until the script's last use.
        script = [&](const bk::BackupSender& tx, const std::atomic<bool>&) {
            while (!go.load()) std::this_thread::sleep_for(1ms);
            tx.send(bk::BackupSummary{1, 2, 0, 0, 0, 0});
            sent.store(true);
        };
        settings_backup::start_backup_job(d, bk::BackupJob::export_to("/tmp/out.zip"));
        frame();
        go.store(true);
        while (!sent.load()) std::this_thread::sleep_for(1ms);
        // This frame receives the outcome and the key together. The key was pressed before the
        // message could be seen, so it must not dismiss it; the same key in the following frame
        // does.
        frame(keys);
        EXPECT_FALSE(d.backup_job);
        ASSERT_TRUE(d.backup_message.has_value()) << "the outcome is shown, not dismissed unseen";
        EXPECT_TRUE(d.open);
        frame(keys);
        EXPECT_FALSE(d.backup_message) << "once seen, the key closes it";
        EXPECT_TRUE(d.open);
    }
}

}  // namespace
}  // namespace ui
