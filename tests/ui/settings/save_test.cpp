// The settings window's write-back: what live apply, cancel and save put into the process-wide
// settings and into settings.json, and what they leave alone.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "i18n/messages.hpp"
#include "settings/settings_file.hpp"
#include "settings/settings_json.hpp"
#include "settings/store.hpp"
#include "support/deadline.hpp"
#include "ui/headless_imgui.hpp"
#include "ui/settings/dialog.hpp"
#include "ui/settings/save_row.hpp"
#include "ui/settings/writeback.hpp"
#include "ui/settings_sandbox.hpp"

namespace ui {
namespace {

using namespace std::chrono_literals;
using settings::CaseStorageMode;
using settings::Settings;

// Every field the window edits, each away from its default.
void edit_every_field(Settings& w) {
    w.locale = "pt_BR";
    w.user_name = "Oficina Central";
    w.pressure_unit = settings::PressureUnit::BAR;
    w.atmospheric_pressure = 1.013;
    w.transducer_type = settings::TransducerType::LT90;
    w.recording_fps = 24;
    w.recording_max_duration_minutes = 17;
    w.recording_quality_preset = settings::RecordingQualityPreset::High;
    w.recording_hw_accel = false;
    w.force_software_renderer = true;
    w.recording_overlay_capturable = true;
    w.background_transparency_perc = 33;
    w.update_gif = false;
    w.primary_rulers_color = {1, 2, 3, 255};
    w.secondary_rulers_color = {4, 5, 6, 255};
    w.primary_reluctor_wheel_markers_color = {7, 8, 9, 255};
    w.intermediate_reluctor_wheel_markers_color = {10, 11, 12, 255};
    w.logo_base64 = "iVBORw0KGgo=";
    w.video_cache_cap_bytes = 7ull << 30;
    w.case_storage_mode = CaseStorageMode::CloudSync;  // over none: stored, not a switch
}

// What other threads keep in the settings while the window is open.
void other_thread_writes(Settings& s) {
    s.storage_used_bytes = 123456;
    s.seen_announcement_ids = {"a-1"};
    s.last_update_check = util::UtcDateTime{};
    s.strip_collapsed = true;
}

void expect_other_writes(const Settings& s) {
    EXPECT_EQ(s.storage_used_bytes, 123456u);
    EXPECT_EQ(s.seen_announcement_ids, std::vector<std::string>{"a-1"});
    EXPECT_TRUE(s.last_update_check.has_value());
    EXPECT_TRUE(s.strip_collapsed);
}

class SettingsSave : public ::testing::Test {
protected:
    void SetUp() override { i18n::messages::set_locale("en"); }
    void TearDown() override { i18n::messages::set_locale("en"); }

    // One frame of the window, as the dialog host runs it.
    void frame(DialogKeys keys = {}) {
        gui.frame([&] { settings_dialog::show(d, keys, {}); });
    }
    Settings saved_file() {
        EXPECT_TRUE(settings::wait_for_background_saves(5s));
        auto dir = settings::config_dir();
        EXPECT_TRUE(dir);
        auto s = settings::read_settings_file(*dir / "settings.json");
        EXPECT_TRUE(s) << (s ? "" : s.error());
        return s ? *s : Settings{};
    }

    ui_testing::SettingsSandbox sandbox;
    ui_testing::HeadlessImGui gui;
    SettingsDialogState d;
};

TEST_F(SettingsSave, EveryEditedFieldRoundTripsThroughTheFile) {
    settings_dialog::open(d);
    edit_every_field(d.working);
    frame();
    settings_save_row::save_and_close(d);
    EXPECT_FALSE(d.open);
    EXPECT_FALSE(d.pending_storage_mode);

    Settings want = Settings::defaults();
    edit_every_field(want);
    EXPECT_EQ(saved_file(), want);
    EXPECT_EQ(settings::get(), want);
    EXPECT_EQ(d.applied_locale, "pt_BR");
}

TEST_F(SettingsSave, WritesOfOtherThreadsSurviveSaveAndCancel) {
    for (const bool save : {true, false}) {
        SCOPED_TRACE(save ? "save" : "cancel");
        settings::store().replace(Settings::defaults());
        settings_dialog::open(d);
        d.working.user_name = "Ana";
        d.working.video_cache_cap_bytes = 3ull << 30;
        frame();
        std::thread([] { settings::update(other_thread_writes); }).join();
        // A mode stored meanwhile (the storage choice of a capture, say) is not the window's.
        std::thread([] { settings::update([](Settings& s) { s.case_storage_mode = CaseStorageMode::LocalOnly; }); })
            .join();
        frame();  // live apply runs again
        expect_other_writes(settings::get());

        if (save) {
            settings_save_row::save_and_close(d);
            const Settings file = saved_file();
            expect_other_writes(file);
            EXPECT_EQ(file.user_name, "Ana");
            EXPECT_EQ(file.video_cache_cap_bytes, 3ull << 30);
            EXPECT_EQ(file.case_storage_mode, CaseStorageMode::LocalOnly);
        } else {
            frame({.escape = true});
            EXPECT_FALSE(d.open);
            EXPECT_EQ(settings::get().user_name, "");
            EXPECT_EQ(settings::get().case_storage_mode, CaseStorageMode::LocalOnly);
        }
        expect_other_writes(settings::get());
    }
}

// Another window saved a name while this window's settings were open, and a save of this
// process took it in. The window's later frames, its save or cancel, and the next save of the
// settings leave that name in settings.json unless the user changed the name in the window
// after it came in.
TEST_F(SettingsSave, ANameAnotherWindowSavedWhileOpenIsNotUndone) {
    namespace fs = std::filesystem;
    Settings loaded = Settings::defaults();
    loaded.user_name = "Ana";
    Settings other = loaded;
    other.user_name = "Bia";
    const fs::path file = *settings::config_dir() / "settings.json";
    const auto edit = [this](std::function<void(Settings&)> change) {
        return [this, change] {
            change(d.working);
            frame();
        };
    };
    const auto name = [](const char* n) { return [n](Settings& w) { w.user_name = n; }; };
    const auto fps_24 = [](Settings& w) { w.recording_fps = 24; };
    struct Row {
        const char* what;
        std::function<void()> before;  // in the window, before the other window's save
        std::function<void()> after;   // in the window, after that save came in
        bool save;                     // else cancel
        const char* user_name;         // in the file at the end
        uint8_t recording_fps;
    };
    const auto nothing = [] {};
    const uint8_t fps = loaded.recording_fps;
    const Row rows[] = {
        {"save, another field changed", nothing, edit(fps_24), true, "Bia", 24},
        {"cancel, another field changed", nothing, edit(fps_24), false, "Bia", fps},
        {"save, the name changed", nothing, edit(name("Caio")), true, "Caio", fps},
        {"cancel, the name changed", nothing, edit(name("Caio")), false, "Bia", fps},
        {"cancel, the name changed and back before",
         [&] {
             edit(name("Caio"))();
             edit(name("Ana"))();
         },
         nothing, false, "Bia", fps},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << settings::write_settings_json(loaded);
        settings::load_settings();
        settings_dialog::open(d);
        frame();
        r.before();

        // The other window's save: a whole new file renamed over this one; then a save of this
        // process (its storage figures, say) takes the other window's name in.
        const fs::path tmp = file.parent_path() / "settings.json.other";
        std::ofstream(tmp, std::ios::binary) << settings::write_settings_json(other);
        fs::rename(tmp, file);
        settings::save_settings();
        ASSERT_EQ(settings::get().user_name, "Bia");

        r.after();
        frame();
        if (r.save) {
            settings_save_row::save_and_close(d);
        } else {
            frame({.escape = true});
            settings::save_settings();
        }
        ASSERT_FALSE(d.open);
        const Settings saved = saved_file();
        EXPECT_EQ(saved.user_name, r.user_name);
        EXPECT_EQ(saved.recording_fps, r.recording_fps);
        EXPECT_EQ(settings::get().user_name, r.user_name);
    }
}

TEST_F(SettingsSave, LiveApplyShowsAllButCapAndModeAndCancelPutsThemBack) {
    settings_dialog::open(d);
    edit_every_field(d.working);
    d.working.case_storage_mode = CaseStorageMode::LocalOnly;
    frame();
    Settings live = settings::get();
    EXPECT_EQ(live.locale, "pt_BR");
    EXPECT_EQ(i18n::messages::tr("cancel"), "Cancelar");  // the language follows at once
    EXPECT_EQ(live.logo_base64, d.working.logo_base64);
    EXPECT_EQ(live.video_cache_cap_bytes, Settings::defaults().video_cache_cap_bytes);
    EXPECT_FALSE(live.case_storage_mode);

    frame({.close_requested = true});
    EXPECT_FALSE(d.open);
    EXPECT_EQ(settings::get(), Settings::defaults());
    EXPECT_EQ(i18n::messages::tr("cancel"), "Cancel");
    EXPECT_EQ(sandbox.file_text(), "");  // cancel writes nothing
}

TEST_F(SettingsSave, TheCancelButtonIsNotUndoneByTheSameFramesLiveApply) {
    settings_dialog::open(d);
    d.working.user_name = "Ana";
    frame();
    gui.frame([&] {
        settings_save_row::cancel(d);
        settings_dialog::show(d, {}, {});
    });
    EXPECT_EQ(settings::get().user_name, "");
}

TEST_F(SettingsSave, AChangedStorageModeWaitsForTheSwitch) {
    struct Case {
        std::optional<CaseStorageMode> before;
        std::optional<CaseStorageMode> chosen;
        std::optional<CaseStorageMode> handed_on;
        std::optional<CaseStorageMode> stored;
    };
    const Case cases[] = {
        {CaseStorageMode::CloudSync, CaseStorageMode::LocalOnly, CaseStorageMode::LocalOnly, CaseStorageMode::CloudSync},
        {std::nullopt, CaseStorageMode::LocalOnly, CaseStorageMode::LocalOnly, std::nullopt},
        {std::nullopt, CaseStorageMode::CloudSync, std::nullopt, CaseStorageMode::CloudSync},
        {CaseStorageMode::LocalOnly, CaseStorageMode::CloudSync, CaseStorageMode::CloudSync, CaseStorageMode::LocalOnly},
        {CaseStorageMode::LocalOnly, CaseStorageMode::LocalOnly, std::nullopt, CaseStorageMode::LocalOnly},
    };
    for (const Case& c : cases) {
        settings::store().replace(Settings::defaults());
        settings::update([&](Settings& s) { s.case_storage_mode = c.before; });
        settings_dialog::open(d);
        d.working.case_storage_mode = c.chosen;
        settings_save_row::save_and_close(d);
        EXPECT_EQ(d.pending_storage_mode, c.handed_on);
        EXPECT_EQ(saved_file().case_storage_mode, c.stored);
        EXPECT_EQ(settings::get().case_storage_mode, c.stored);
    }
}

// A new cap is applied to the cache by one short-lived worker; an unchanged one starts none.
TEST_F(SettingsSave, ANewVideoCapIsAppliedOnce) {
    struct CountingCache final : MediaCacheStore {
        bool visit(const std::function<void(const CacheItem&)>&) override { return false; }
        CacheTotals totals() override { return {}; }
        std::optional<uint64_t> remove_if(const std::function<bool(const CacheItem&)>&) override { return 0; }
        std::vector<PendingUpload> pending_uploads() override { return {}; }
        void apply_cap_from_settings() override {
            cap = settings::get().video_cache_cap_bytes;
            ++runs;
        }
        std::atomic<uint64_t> cap{0};
        std::atomic<int> runs{0};
    };
    auto cache = std::make_shared<CountingCache>();
    d.services.media_cache = cache;
    settings_dialog::open(d);
    d.working.video_cache_cap_bytes = 1ull << 30;
    settings_save_row::save_and_close(d);
    for (const test_support::Deadline patience; !patience.passed() && cache->runs == 0;) std::this_thread::sleep_for(10ms);
    settings_dialog::open(d);
    settings_save_row::save_and_close(d);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(cache->runs, 1);
    EXPECT_EQ(cache->cap, 1ull << 30);
}

}  // namespace
}  // namespace ui
