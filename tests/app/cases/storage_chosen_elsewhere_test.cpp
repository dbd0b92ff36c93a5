// The storage mode chosen in another window of the program after this one loaded its settings:
// a save of this window goes where the user chose last, and the settings window and the cloud
// button show that mode. The other window is this test program run again with a child test
// selected (other_window_storage.hpp).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "app/case_world.hpp"
#include "app/cases/grey_capture.hpp"
#include "app/cases/other_window_storage.hpp"
#include "cases/sync/outbox_scan.hpp"
#include "cases/sync/sync_counts.hpp"
#include "settings/settings_file.hpp"
#include "support/drawn_text.hpp"
#include "ui/settings/dialog.hpp"
#include "ui/settings/save_row.hpp"

namespace fs = std::filesystem;

namespace app {
namespace {

using settings::CaseStorageMode;

// The other window: it loads the settings file, saves the mode it is given as the user's choice,
// and ends with 0 once the file holds it.
TEST(OtherWindowChild, ChoosesTheStorageMode) {
    const char* value = std::getenv(kOtherWindowModeVariable);
    if (value == nullptr) GTEST_SKIP() << "runs only as the other window of the storage mode tests";
    const CaseStorageMode mode = std::string_view(value) == "local" ? CaseStorageMode::LocalOnly : CaseStorageMode::CloudSync;
    settings::load_settings();
    settings::save_case_storage_mode(mode);
    const auto dir = settings::config_dir();
    if (!dir) std::_Exit(10);
    const auto saved = settings::read_settings_file(*dir / "settings.json");
    std::_Exit(saved && saved->case_storage_mode == mode ? 0 : 11);
}

class StorageChosenElsewhere : public CaseWorld {
protected:
    void SetUp() override {
        CaseWorld::SetUp();
        app.capture.grab = [](int32_t offset) -> std::optional<platform::CapturedImage> { return grey(16, 8, offset); };
    }
    void TearDown() override {
        (void)settings::wait_for_background_saves(test_support::kPatience);
        CaseWorld::TearDown();
    }

    // Frames, from the next one on, until the confirmed form's save has run and its job reported.
    void settle() {
        frame();
        frames_until([&] {
            return app.case_state.save_jobs.empty() && app.case_state.background_copies.empty() &&
                   !app.case_state.pending_form_save && !app.capture.pending_capture;
        });
    }
    // The save form confirmed for a new diagnostic with its first capture, and its save run.
    void save_new_diagnostic() {
        ui::SaveCaseResult form;
        form.plate = "ABC1D23";
        form.symptom = "Stalls when hot";
        app.dialogs.save_case.result = form;
        settle();
    }
    static bool no_account() { return cases::sync::sync_counts().no_account.load(); }
    [[nodiscard]] bool in_media_cache(const std::string& media_id) const {
        return fs::exists(config_dir() / "cases-media-cache" / (media_id + ".png"));
    }
};

// A new diagnostic with its first capture, saved through the save form after the other window
// switched the storage: the case and both its pictures go the way of that switch, none of them
// the way this window loaded.
TEST_F(StorageChosenElsewhere, ASaveGoesWhereTheUserChoseLast) {
    struct Row {
        const char* name;
        CaseStorageMode loaded;
        CaseStorageMode chosen;
    };
    for (const Row& r : {Row{"local-only chosen over the cloud", CaseStorageMode::CloudSync, CaseStorageMode::LocalOnly},
                         Row{"the cloud chosen over local-only", CaseStorageMode::LocalOnly, CaseStorageMode::CloudSync}}) {
        SCOPED_TRACE(r.name);
        start_this_window_with(r.loaded);
        ASSERT_NO_FATAL_FAILURE(choose_in_another_window(r.chosen));
        app.case_state.current_case.reset();
        save_new_diagnostic();
        ASSERT_TRUE(app.case_state.current_case);
        const CurrentCase& c = *app.case_state.current_case;
        ASSERT_EQ(c.captures.size(), 1u);
        const std::string shot = c.captures[0].media_uuid.value_or("");
        const std::string background = c.captures[0].background_media_uuid.value_or("");
        ASSERT_FALSE(shot.empty() || background.empty());
        if (r.chosen == CaseStorageMode::LocalOnly) {
            EXPECT_EQ(app.canvas.status_hint, text("save-case-saved-local"));
            // The job has ended: whatever it queued or sent is known by now.
            EXPECT_FALSE(cloud_heard_of(cloud_, {c.case_uuid, shot, background})) << "the save went to the cloud";
            EXPECT_EQ(cases::sync::scan_outboxes(), 0u) << "the save waits to go to the cloud";
            EXPECT_TRUE(in_media_cache(shot) && in_media_cache(background));
        } else {
            wait_until([&] {
                return cloud_.cases().contains(c.case_uuid) && cloud_.media_bytes(shot) && cloud_.media_bytes(background);
            });
        }
    }
}

// A window started before the user had chosen any storage, in which the user then chose
// local-only in another window: its next save from the toolbar asks no choice again, and nothing
// of it reaches the cloud.
TEST_F(StorageChosenElsewhere, ASaveAsksNoChoiceTheUserMadeInAnotherWindow) {
    std::error_code ec;
    fs::remove(config_dir() / "settings.json", ec);
    mode(std::nullopt);
    settings::load_settings();
    ASSERT_FALSE(settings::get().case_storage_mode);
    ASSERT_NO_FATAL_FAILURE(choose_in_another_window(CaseStorageMode::LocalOnly));
    app.case_state.current_case.reset();
    app.capture.capture_requested = true;
    frames_until([&] {
        return app.capture.storage_choice_open || (!app.capture.capture_requested && !app.capture.command.request.pending);
    });
    ASSERT_FALSE(app.capture.storage_choice_open) << "the choice made in the other window was asked again";
    save_new_diagnostic();
    ASSERT_TRUE(app.case_state.current_case);
    EXPECT_EQ(app.canvas.status_hint, text("save-case-saved-local"));
    EXPECT_FALSE(cloud_heard_of(cloud_, {app.case_state.current_case->case_uuid})) << "the save went to the cloud";
}

// The settings window, open before the other window's switch or opened after it, shows the mode
// switched to, and saving it as it stands switches nothing, also when the user had picked that
// mode here; the cloud button says that no account is set up exactly while cloud storage is in
// force.
TEST_F(StorageChosenElsewhere, TheSettingsWindowAndTheCloudButtonShowTheModeChosenLast) {
    install(false);
    struct Row {
        const char* name;
        CaseStorageMode loaded;
        std::optional<CaseStorageMode> picked;  // in the settings window, not saved yet
        bool open_first;                        // the window opens before the other window's switch
        CaseStorageMode chosen;
    };
    const Row rows[] = {
        {"the cloud chosen, then the window opened", CaseStorageMode::LocalOnly, std::nullopt, false,
         CaseStorageMode::CloudSync},
        {"local-only chosen while the window is open", CaseStorageMode::CloudSync, std::nullopt, true,
         CaseStorageMode::LocalOnly},
        {"local-only picked here and chosen there", CaseStorageMode::CloudSync, CaseStorageMode::LocalOnly, true,
         CaseStorageMode::LocalOnly},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        start_this_window_with(r.loaded);
        (void)cases::sync::publish_pending_changes();
        ASSERT_EQ(no_account(), r.loaded == CaseStorageMode::CloudSync);
        ui::SettingsDialogState& d = app.dialogs.settings;
        const auto open = [&] {
            ui::settings_dialog::open(d);
            d.section = ui::SettingsSection::Data;
            if (r.picked) d.working.case_storage_mode = r.picked;
            frame();
        };
        if (r.open_first) open();
        ASSERT_NO_FATAL_FAILURE(choose_in_another_window(r.chosen));
        if (!r.open_first) open();
        frame();
        const bool local = r.chosen == CaseStorageMode::LocalOnly;
        EXPECT_FALSE(test_support::drawn_text(text(local ? "case-storage-local" : "case-storage-cloud")).empty());
        EXPECT_TRUE(test_support::drawn_text(text(local ? "case-storage-cloud" : "case-storage-local")).empty());
        frames_until([&] { return no_account() == !local; });

        ui::settings_save_row::save_and_close(d);
        EXPECT_FALSE(d.pending_storage_mode) << "a switch to the mode in force";
        ASSERT_TRUE(settings::wait_for_background_saves(test_support::kPatience));
        const auto saved = settings::read_settings_file(config_dir() / "settings.json");
        ASSERT_TRUE(saved) << saved.error();
        EXPECT_EQ(saved->case_storage_mode, r.chosen);
        frame();
    }
}

}  // namespace
}  // namespace app
