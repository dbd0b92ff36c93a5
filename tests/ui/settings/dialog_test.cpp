// The settings window in a GUI context without a renderer: opening, the rows keeping stored
// values inside their ranges, the refit after a change, the cache usage line, cancelling by
// Escape, and the company logo chosen through the file dialog on a worker.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "i18n/messages.hpp"
#include "settings/store.hpp"
#include "support/deadline.hpp"
#include "support/fake_file_dialog.hpp"
#include "support/temp_dir.hpp"
#include "ui/headless_imgui.hpp"
#include "ui/settings/dialog.hpp"
#include "ui/settings/logo_row.hpp"
#include "ui/settings/media_cache.hpp"
#include "ui/settings_sandbox.hpp"
#include "util/base64.hpp"
#include "util/image_encode.hpp"

namespace ui {
namespace {

using namespace std::chrono_literals;
using settings::Settings;

class SettingsWindow : public ::testing::Test {
protected:
    void SetUp() override {
        i18n::messages::set_locale("en");
        // No renderer is needed: the handle only carries the size of the picture passed in, which
        // lets a test read from the preview how large the uploaded copy was. The names are kept to
        // count uploads.
        d.services.upload_texture = [this](std::string name, const resources::RgbaImage& img) {
            uploads.push_back(name);
            return resources::TextureHandle(7, img.width, img.height, std::move(name), {});
        };
    }
    void frame(DialogKeys keys = {}) {
        // show() returns whether it wants another frame soon; the value is kept for the test of
        // the refit.
        gui.frame([&] { repaint = settings_dialog::show(d, keys, {}); });
    }
    // Frames until the logo worker has handed its result in.
    void frames_until_loaded() {
        // The worker's result is taken in by a frame, so frames are drawn until the job is gone or
        // the deadline has passed. The last frame drawn is the one that took the result, which
        // tests of the refit counter rely on.
        for (const test_support::Deadline patience; !patience.passed() && d.logo_load_job;) {
            std::this_thread::sleep_for(5ms);
            frame();
        }
        ASSERT_FALSE(d.logo_load_job);
    }
    std::filesystem::path write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const auto p = dir / name;
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return p;
    }

    ui_testing::SettingsSandbox sandbox;
    ui_testing::HeadlessImGui gui;
    test_support::TempDir dir;
    SettingsDialogState d;
    std::vector<std::string> uploads;
    bool repaint = false;
};

TEST_F(SettingsWindow, OpensOnGeneralWithCopiesAndForgetsTheLastOpening) {
    settings::update([](Settings& s) {
        s.locale = "es";
        s.case_storage_mode = settings::CaseStorageMode::LocalOnly;
    });
    // Leftovers of an earlier opening, each different from what a fresh one starts with, so every
    // reset by open() shows in the checks below.
    d.section = SettingsSection::Data;
    d.fitted_size = {1000, 700};
    d.cache_message = "old";
    d.backup_message = "old";
    d.pending_storage_mode = settings::CaseStorageMode::CloudSync;
    settings_dialog::open(d);
    EXPECT_TRUE(d.open);
    EXPECT_EQ(d.section, SettingsSection::General);
    EXPECT_EQ(d.fitted_size.x, 789.0f);
    EXPECT_EQ(d.fitted_size.y, 340.0f);
    EXPECT_EQ(d.working, settings::get());
    EXPECT_EQ(d.snapshot, settings::get());
    EXPECT_EQ(d.applied_locale, "es");
    EXPECT_EQ(d.refit_frames, 3);
    // 1 stands for LocalOnly, the mode stored above. Starting from the stored mode keeps the first
    // frame from taking it for a change.
    EXPECT_EQ(d.last_storage_mode, 1);
    EXPECT_FALSE(d.cache_message);
    EXPECT_FALSE(d.backup_message);
    EXPECT_FALSE(d.pending_storage_mode);
}

TEST_F(SettingsWindow, FitCountsDownOverThreeFramesAndRepaintsMeanwhile) {
    settings_dialog::open(d);
    // open() sets the counter to 3 and each frame takes one off: 2, 1, 0. The frame that reaches 0
    // still asks for a repaint; the fourth is the first that does not.
    for (int n = 2; n >= 0; --n) {
        frame();
        EXPECT_EQ(d.refit_frames, n);
        EXPECT_TRUE(repaint);
    }
    frame();
    EXPECT_FALSE(repaint);  // quiet once fitted
    EXPECT_GE(d.fitted_size.x, 789.0f);
}

TEST_F(SettingsWindow, RowsKeepStoredValuesInsideTheirRanges) {
    // store writes a value into the settings as an old or edited file might hold it, and check
    // reads the dialog's working copy after a single frame. A value outside its range moves to the
    // nearest end: 0 frames per second becomes 5 and 200 becomes 60.
    struct Case {
        SettingsSection section;
        std::function<void(Settings&)> store;
        std::function<void(const Settings&)> check;
    };
    const Case cases[] = {
        {SettingsSection::Recording,
         [](Settings& s) {
             s.recording_fps = 0;
             s.recording_max_duration_minutes = 0;
         },
         [](const Settings& s) {
             EXPECT_EQ(s.recording_fps, 5);
             EXPECT_EQ(s.recording_max_duration_minutes, 1);
         }},
        {SettingsSection::Recording, [](Settings& s) { s.recording_fps = 200; },
         [](const Settings& s) { EXPECT_EQ(s.recording_fps, 60); }},
        {SettingsSection::General,
         [](Settings& s) {
             s.atmospheric_pressure = -3;
             s.transducer_type.reset();
         },
         [](const Settings& s) {
             EXPECT_EQ(s.atmospheric_pressure, 0.0);
             EXPECT_FALSE(s.transducer_type);  // shown as ZXQ, stored as none
         }},
        {SettingsSection::General, [](Settings& s) { s.atmospheric_pressure = 7000; },
         [](const Settings& s) { EXPECT_EQ(s.atmospheric_pressure, 5000.0); }},
        {SettingsSection::Appearance, [](Settings& s) { s.background_transparency_perc = 100; },
         [](const Settings& s) { EXPECT_EQ(s.background_transparency_perc, 99); }},
        {SettingsSection::Data, [](Settings& s) { s.video_cache_cap_bytes = 0; },
         [](const Settings& s) { EXPECT_EQ(s.video_cache_cap_bytes, 0u); }},  // changed only by the slider
    };
    for (const Case& c : cases) {
        // Begins each case from the defaults, so that no value stored by the case before carries
        // over.
        settings::store().replace(Settings::defaults());
        settings::update(c.store);
        settings_dialog::open(d);
        d.section = c.section;
        frame();
        c.check(d.working);
    }
}

TEST_F(SettingsWindow, AStorageModeChangeRefitsTheWindowInTheNextFrame) {
    settings_dialog::open(d);
    d.section = SettingsSection::Data;
    // Uses up the three refit frames of the opening; otherwise the counter below could not be told
    // from the rest of that first fit.
    for (int i = 0; i < 3; ++i) frame();
    ASSERT_EQ(d.refit_frames, 0);
    d.working.case_storage_mode = settings::CaseStorageMode::LocalOnly;  // as the list sets it
    frame();
    EXPECT_EQ(d.last_storage_mode, 1);
    EXPECT_EQ(d.refit_frames, 2);  // set to 3 by the rows, counted down by the window
    // The storage mode is held back until the settings are saved, unlike the user name, which a
    // frame writes to the store at once.
    EXPECT_FALSE(settings::get().case_storage_mode);  // waits for save
}

TEST_F(SettingsWindow, TheUsageLineTakesTheStoresTotalsWithoutGoingThroughItsEntries) {
    // A cache of many thousand items: the line is drawn every frame, so it reads the totals the
    // store keeps instead of adding up every entry.
    struct Store final : MediaCacheStore {
        bool visit(const std::function<void(const CacheItem&)>&) override {
            // Counted so that a usage line that went through the entries would show up, even
            // though this store has none to offer.
            ++visits;
            return true;
        }
        CacheTotals totals() override {
            ++asked;
            return {};
        }
        std::optional<uint64_t> remove_if(const std::function<bool(const CacheItem&)>&) override { return 0; }
        std::vector<PendingUpload> pending_uploads() override { return {}; }
        void apply_cap_from_settings() override {}
        int visits = 0;
        int asked = 0;
    };
    auto store = std::make_shared<Store>();
    d.services.media_cache = store;
    settings_dialog::open(d);
    d.section = SettingsSection::Data;
    frame();
    frame();
    // One question per frame drawn, two in all, and no walk through the entries.
    EXPECT_EQ(store->asked, 2);
    EXPECT_EQ(store->visits, 0);
}

TEST_F(SettingsWindow, EscapeCancelsUnlessABackupPromptHoldsTheWindow) {
    settings_dialog::open(d);
    d.working.user_name = "Ana";
    frame();
    // The edit reaches the store with the next frame, before anything is saved. That is why
    // cancelling has to put the old value back.
    EXPECT_EQ(settings::get().user_name, "Ana");
    d.backup_message = "done";
    frame({.escape = true});
    EXPECT_TRUE(d.open);
    EXPECT_EQ(settings::get().user_name, "Ana");
    // The message was set between frames, so the Escape met it on its first showing, and an
    // outcome not yet seen is not dismissed. It is cleared by hand so that the next Escape reaches
    // the window.
    d.backup_message.reset();
    frame({.escape = true});
    EXPECT_FALSE(d.open);
    // Escape restores what the store held when the window opened, undoing the edit that was
    // already live.
    EXPECT_EQ(settings::get().user_name, "");
}

TEST_F(SettingsWindow, ALogoChosenInTheDialogIsStoredWithItsPreview) {
    std::vector<uint8_t> rgba(size_t{40} * 20 * 4, 200);
    const auto png = util::encode_png(rgba, 40, 20).value();
    d.services.file_dialog = test_support::answering(write("logo.png", png));
    settings_dialog::open(d);
    d.section = SettingsSection::Appearance;
    // The refit of the opening takes three frames. With it finished, a counter of 2 further down
    // can only come from the new logo: set to 3 and counted down once in the frame that took the
    // result.
    for (int i = 0; i < 4; ++i) frame();
    settings_logo::start_load(d);
    frames_until_loaded();
    ASSERT_TRUE(d.working.logo_base64);
    // The stored text decodes to the very bytes of the file; the picture is not encoded again.
    EXPECT_EQ(util::base64::decode(*d.working.logo_base64).value(), png);
    ASSERT_TRUE(d.logo_preview);
    EXPECT_EQ(d.logo_preview->width, 40u);
    EXPECT_EQ(uploads, std::vector<std::string>{"logo_preview"});  // decoded and uploaded once
    EXPECT_EQ(d.refit_frames, 2);
    // Further frames must find the preview in place and neither decode nor upload it again.
    frame();
    frame();
    EXPECT_EQ(uploads.size(), 1u);
    EXPECT_FALSE(d.logo_preview_job);
    EXPECT_EQ(settings::get().logo_base64, d.working.logo_base64);  // shown live
}

TEST_F(SettingsWindow, AnOversizedLogoIsRefusedWithAMessage) {
    // Ten bytes over the limit. The zeros are no picture either, so the message about the size
    // shows that the size is judged first.
    d.services.file_dialog = test_support::answering(write("big.png", std::vector<uint8_t>(kMaxChosenLogoBytes + 10)));
    settings_dialog::open(d);
    settings_logo::start_load(d);
    frames_until_loaded();
    EXPECT_FALSE(d.working.logo_base64);
    ASSERT_TRUE(d.logo_message);
    EXPECT_NE(d.logo_message->find("2 MB"), std::string::npos);
}

TEST_F(SettingsWindow, AResultOfAnEarlierOpeningIsDropped) {
    std::vector<uint8_t> rgba(16, 255);
    d.services.file_dialog = test_support::answering(write("logo.png", util::encode_png(rgba, 2, 2).value()));
    settings_dialog::open(d);
    settings_logo::start_load(d);
    // The load is still under way, or its result not yet taken in, when the window closes. The
    // reopened window must end the job but discard its picture, as the user has cancelled that
    // opening.
    frame({.escape = true});
    settings_dialog::open(d);
    frames_until_loaded();
    EXPECT_FALSE(d.working.logo_base64);
}

TEST_F(SettingsWindow, AStoredLogoIsDecodedOnceOffTheUiThread) {
    std::vector<uint8_t> rgba(size_t{400} * 200 * 4, 90);
    settings::update([&](Settings& s) { s.logo_base64 = util::base64::encode(util::encode_png(rgba, 400, 200).value()); });
    settings_dialog::open(d);
    d.section = SettingsSection::Appearance;
    // Waits for both the preview and the end of its job, so the upload count below is final.
    for (const test_support::Deadline patience; !patience.passed() && (!d.logo_preview || d.logo_preview_job);) {
        std::this_thread::sleep_for(5ms);
        frame();
    }
    ASSERT_TRUE(d.logo_preview);
    // The picture is 400 wide and 200 high, so its width is the side brought down to the limit.
    EXPECT_EQ(d.logo_preview->texture.width(), kPreviewSide);  // a reduced copy is uploaded
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(uploads.size(), 1u);

    // A logo text that decodes to no picture is tried once, not in every frame.
    settings_dialog::open(d);
    d.section = SettingsSection::Appearance;
    d.working.logo_base64 = util::base64::encode(std::string_view("junk"));
    // A preview never arrives for this text, so it cannot be waited for. logo_preview_source
    // matching the text shows that it has been tried, and the frame after the loop would start a
    // second job if that were not remembered.
    for (const test_support::Deadline patience; !patience.passed() && (d.logo_preview_source != d.working.logo_base64);) {
        std::this_thread::sleep_for(5ms);
        frame();
    }
    frame();
    EXPECT_FALSE(d.logo_preview_job);
    EXPECT_FALSE(d.logo_preview);
}

}  // namespace
}  // namespace ui
