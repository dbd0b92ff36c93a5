// The settings window in the program's real application and window on a private X server:
// opened as the toolbar opens it, a setting changed in each section, the language applied live,
// Escape putting everything back, a logo chosen through the file dialog (a PNG, then a file too
// large), and save and close writing settings.json.
//
// With QRV_SETTINGS_SCREENSHOTS set to a folder, each section is saved there in English and in
// Brazilian Portuguese ("en-0.png" ... "pt_BR-4.png").

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "app/app.hpp"
#include "i18n/messages.hpp"
#include "main/window_host.hpp"
#include "settings/settings_file.hpp"
#include "settings/store.hpp"
#include "support/app_driver.hpp"
#include "support/deadline.hpp"
#include "support/fake_file_dialog.hpp"
#include "support/private_display.hpp"
#include "support/private_home.hpp"
#include "support/temp_dir.hpp"
#include "ui/settings/dialog.hpp"
#include "ui/settings/logo_row.hpp"
#include "ui/settings/save_row.hpp"
#include "util/base64.hpp"
#include "util/image_encode.hpp"

namespace {

using test_support::driven;
using test_support::key;
using test_support::save_screenshot;
using test_support::window_options;

// TearDown runs before the members are destroyed, so the settings are put back while the private
// home and the temporary folder still exist.
class SettingsOnX : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip returns from SetUp at once but TearDown still runs, so before_ stays empty then
        // and TearDown has to test it.
        if (!test_support::use_private_display()) GTEST_SKIP() << "no Xvfb";
        before_ = settings::get();
    }
    // The settings live in the process: what this test saves (a logo, a name) must not show in
    // the windows of the tests run after it in the same process.
    void TearDown() override {
        if (before_) settings::update([&](settings::Settings& s) { s = *before_; });
    }
    // The stream is a temporary, so the file is flushed and closed before the path is returned.
    // Binary mode keeps the bytes as given.
    std::filesystem::path write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const auto p = dir_ / name;
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return p;
    }

    test_support::PrivateHome home_;
    test_support::TempDir dir_;
    std::optional<settings::Settings> before_;
};

// A small logo: a blue disc on transparent ground.
std::vector<uint8_t> logo_png() {
    constexpr uint32_t w = 240, h = 120;
    // Zero in all four channels is transparent black, so the loop writes just the painted pixels.
    // The buffer is 240 * 120 * 4 = 115200 bytes.
    std::vector<uint8_t> rgba(size_t{w} * h * 4, 0);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const float dx = (static_cast<float>(x) - 60.0f) / 50.0f, dy = (static_cast<float>(y) - 60.0f) / 50.0f;
            uint8_t* p = &rgba[(size_t{y} * w + x) * 4];
            // The disc has radius 50 around (60, 60), and the second condition adds a bar to its
            // right, x from 131 to 229 and y from 41 to 79. Pixel (110, 60) gives dx = 1 and is
            // still painted, pixel (111, 60) is not.
            if (dx * dx + dy * dy <= 1.0f || (x > 130 && x < 230 && y > 40 && y < 80)) {
                p[0] = 30, p[1] = 110, p[2] = 230, p[3] = 255;
            }
        }
    }
    return util::encode_png(rgba, w, h).value();
}

TEST_F(SettingsOnX, EditCancelLogoAndSaveInTheRealWindow) {
    settings::update([](settings::Settings& s) {
        s.ask_language_on_start = false;
        s.locale = "en";
    });
    // Taken after the update above, since this is the state Escape has to bring back in step 3. It
    // differs from the fixture's before_.
    const settings::Settings before = settings::get();
    const auto png = logo_png();
    const auto png_path = write("logo.png", png);
    // 3 << 20 is 3145728 bytes, the file that step 5 expects to be refused.
    const auto big_path = write("big.png", std::vector<uint8_t>(3u << 20, 0x89));
    const char* shots = std::getenv("QRV_SETTINGS_SCREENSHOTS");

    // The steps only record what they see, and the expectations are checked once the window has
    // ended. A flag whose step never ran stays false and fails there.
    struct Seen {
        bool opened = false;
        bool live_language = false;
        bool live_fields = false;
        bool cancelled = false;
        bool logo_loaded = false;
        bool oversized_refused = false;
        std::optional<std::string> logo;
        bool closed_by_save = false;
    } seen;

    // The script: a step runs when its frame comes and its condition holds; each step waits
    // for the window to settle (fits and workers) before it acts.
    int step = 0;
    int wait_until = 0;
    int shot_lang = 0, shot_section = 0;
    const char* langs[] = {"en", "pt_BR"};

    const auto end = qrv_main::run_window(
        window_options(), driven(
                              [](app::App& a) {
                                  a.startup.splash_active = false;
                                  a.startup.language_prompt.open = false;
                              },
                              [&](app::App& a, app::FrameContext& f, int n) {
            ui::SettingsDialogState& d = a.dialogs.settings;
            // No step acts while a logo is still loading or the dialog is still refitting, so a
            // step may start either one and leave the next step to read the result.
            if (n < wait_until || d.logo_load_job || d.refit_frames > 0) return;
            // A step that ran at frame 10 lets the next one run at frame 13 at the earliest. This
            // also spaces the repeated visits to step 6, which return without advancing.
            wait_until = n + 3;
            switch (step) {
                case 0:  // the toolbar's settings button
                    ui::settings_dialog::open(d);
                    // This answer is used by the load in step 3, so it has to outlast the cancel
                    // and the reopening in between.
                    d.services.file_dialog = test_support::answering(png_path);
                    ++step;
                    return;
                case 1:  // a change in each section, then the language
                    seen.opened = d.open;
                    d.working.user_name = "Oficina Central";
                    d.working.update_gif = false;
                    d.working.recording_fps = 24;
                    // 5 GiB, which does not fit in 32 bits, hence the ull. Unlike the other fields
                    // changed here, this one is expected not to go live before saving.
                    d.working.video_cache_cap_bytes = 5ull << 30;
                    d.working.recording_overlay_capturable = true;
                    d.working.locale = "pt_BR";
                    ++step;
                    return;
                case 2: {
                    seen.live_language = i18n::messages::tr("cancel") == "Cancelar";
                    const settings::Settings live = settings::get();
                    // The fields edited in the working copy have reached the live settings without
                    // a save, except the cache cap, which must still hold its earlier value.
                    seen.live_fields = live.user_name == "Oficina Central" && !live.update_gif &&
                                       live.recording_fps == 24 && live.recording_overlay_capturable &&
                                       live.video_cache_cap_bytes == before.video_cache_cap_bytes;
                    // Only the press is sent here. The release comes in step 3, at least three
                    // frames later, so the dialog has frames in which to see the key down.
                    key(f.window(), GLFW_KEY_ESCAPE, true);
                    ++step;
                    return;
                }
                case 3:
                    key(f.window(), GLFW_KEY_ESCAPE, false);
                    // The whole settings value is compared, so a field left behind by the live
                    // changes fails here even if the steps never touched it by name.
                    seen.cancelled = !d.open && settings::get() == before && i18n::messages::tr("cancel") == "Cancel";
                    ui::settings_dialog::open(d);
                    d.section = ui::SettingsSection::Appearance;
                    ui::settings_logo::start_load(d);
                    ++step;
                    return;
                case 4:
                    // The decoded text must equal the file byte for byte, so the logo is kept as
                    // it was chosen and not encoded again.
                    seen.logo_loaded = d.working.logo_base64 && d.logo_preview &&
                                       util::base64::decode(*d.working.logo_base64).value() == png;
                    d.services.file_dialog = test_support::answering(big_path);
                    ui::settings_logo::start_load(d);
                    ++step;
                    return;
                case 5:
                    // A refusal leaves a message and keeps the logo that was already there,
                    // instead of clearing it.
                    seen.oversized_refused = d.logo_message.has_value() && d.working.logo_base64 &&
                                             util::base64::decode(*d.working.logo_base64).value() == png;
                    // The cancel in step 3 undid the first name, so it is entered again. The name
                    // and the storage mode are what the checks after the window look for.
                    d.working.user_name = "Oficina Central";
                    d.working.case_storage_mode = settings::CaseStorageMode::CloudSync;
                    ++step;
                    return;
                case 6:  // every section in both languages
                    // Each visit does one thing: ask for the language, change the section, or save
                    // the picture and move on. Two languages with five sections make ten pictures,
                    // after which English is put back before saving.
                    if (shot_lang == 2) {
                        d.working.locale = "en";
                        ++step;
                        return;
                    }
                    d.working.locale = langs[shot_lang];
                    // The dialog takes up a new locale in its own time. Returning without
                    // advancing repeats the check three frames later, so no picture mixes two
                    // languages.
                    if (d.applied_locale != d.working.locale) return;
                    if (d.section != static_cast<ui::SettingsSection>(shot_section)) {
                        d.section = static_cast<ui::SettingsSection>(shot_section);
                        // The check at the top holds the script until the dialog has used up these
                        // frames. On the next visit the section matches and the picture is taken
                        // at its final size.
                        d.refit_frames = 3;
                        return;
                    }
                    if (shots != nullptr) {
                        save_screenshot(f.window(), (std::filesystem::path(shots) /
                                                     (std::string(langs[shot_lang]) + "-" +
                                                      std::to_string(shot_section) + ".png"))
                                                        .c_str());
                    }
                    // After section 4 the count returns to 0 and the next language begins;
                    // shot_lang reaching 2 ends the walk.
                    if (++shot_section == 5) shot_section = 0, ++shot_lang;
                    return;
                case 7:
                    ui::settings_save_row::save_and_close(d);
                    seen.closed_by_save = !d.open;
                    ++step;
                    return;
                case 8:
                    // Saves run in the background, so the file is read only after they have
                    // finished. If they take too long, seen.logo stays empty and the assertion
                    // after the window fails.
                    if (settings::wait_for_background_saves(test_support::kPatience)) {
                        const auto file = settings::read_settings_file(*settings::config_dir() / "settings.json");
                        if (file) seen.logo = file->logo_base64;
                    }
                    f.close();
                    return;
            }
        }),
        app::AppInputs{});

    EXPECT_EQ(end.kind, qrv_main::RunEndKind::Closed) << end.text;
    EXPECT_TRUE(seen.opened);
    EXPECT_TRUE(seen.live_language);
    EXPECT_TRUE(seen.live_fields);
    EXPECT_TRUE(seen.cancelled);
    EXPECT_TRUE(seen.logo_loaded);
    EXPECT_TRUE(seen.oversized_refused);
    EXPECT_TRUE(seen.closed_by_save);
    ASSERT_TRUE(seen.logo);
    EXPECT_EQ(util::base64::decode(*seen.logo).value(), png);
    EXPECT_EQ(settings::get().user_name, "Oficina Central");
    EXPECT_EQ(settings::get().case_storage_mode, settings::CaseStorageMode::CloudSync);
}

}  // namespace
