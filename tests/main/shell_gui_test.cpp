// The application shell in the real window on a private X server: the central canvas with a
// backdrop image fitted into it, the About dialog opened with F1 and closed with Escape and
// Enter as one-shot presses, and a close of the window held while a save runs until the save
// has ended. Keys go through the GUI backend's own key callback, as GLFW delivers them.
//
// With QRV_SHELL_SCREENSHOT set to a file path, the screen with the About dialog open is saved
// there as PNG.

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>

#include <chrono>
#include <cstdlib>
#include <optional>

#include "app/app.hpp"
#include "app/cases/save_jobs.hpp"
#include "i18n/messages.hpp"
#include "main/window_host.hpp"
#include "settings/store.hpp"
#include "support/app_driver.hpp"
#include "support/env_guard.hpp"
#include "support/private_display.hpp"
#include "support/private_home.hpp"
#include "ui/language_dialog.hpp"

namespace {

using namespace std::chrono_literals;
using test_support::driven;
using test_support::key;
using test_support::save_screenshot;
using test_support::window_options;
using test_support::with_backdrop;

class ShellOnX : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test_support::use_private_display()) GTEST_SKIP() << "no Xvfb";
    }

    // Settings the language prompt writes stay in the test's folder.
    test_support::PrivateHome home_;
    test_support::EnvGuard env_;
};

TEST_F(ShellOnX, BackdropFittedAboutByKeysAndTheCloseHeldWhileSaving) {
    struct Seen {
        bool fitted = false;
        float rect_height = 0;
        bool about_opened = false;
        int about_open_frames_with_escape_held = 0;
        bool about_closed_by_escape = false;
        bool about_closed_by_enter = false;
        bool canvas_saw_escape = false;
        std::optional<std::chrono::steady_clock::time_point> close_asked;
        std::optional<double> modal_after;
    } seen;
    std::optional<app::SaveJobCount> save;
    const char* screenshot = std::getenv("QRV_SHELL_SCREENSHOT");

    const auto end = qrv_main::run_window(
        window_options(), driven(with_backdrop, [&](app::App& a, app::FrameContext& f, int n) {
            GLFWwindow* w = f.window();
            switch (n) {
                case 5: {
                    const auto& r = a.canvas.drawing_state.authoring_canvas_rect;
                    seen.fitted = r.has_value() && !a.panel.fit_authoring_rect_to_backdrop;
                    if (r) seen.rect_height = (*r)[3];
                    key(w, GLFW_KEY_F1, true);
                    break;
                }
                case 6: key(w, GLFW_KEY_F1, false); break;
                case 8:
                    seen.about_opened = a.dialogs.about.open;
                    // A tool in hand: Escape on the canvas would leave it.
                    a.canvas.active_tool = interaction::ActiveTool::InsertCircle;
                    break;
                case 11:  // the dialog has fitted its content
                    if (screenshot != nullptr) save_screenshot(w, screenshot);
                    key(w, GLFW_KEY_ESCAPE, true);  // held for ten frames
                    break;
                case 12:
                    seen.about_closed_by_escape = !a.dialogs.about.open;
                    a.dialogs.about.open_dialog();  // reopened while Escape is still held
                    break;
                case 13 ... 20:
                    if (a.dialogs.about.open) ++seen.about_open_frames_with_escape_held;
                    break;
                case 21: key(w, GLFW_KEY_ESCAPE, false); break;
                case 23: key(w, GLFW_KEY_ENTER, true); break;
                case 24:
                    key(w, GLFW_KEY_ENTER, false);
                    seen.about_closed_by_enter = !a.dialogs.about.open;
                    break;
                case 25:
                    // The canvas did not take the dialog's keys as its own.
                    seen.canvas_saw_escape = a.canvas.active_tool != interaction::ActiveTool::InsertCircle;
                    save.emplace();
                    glfwSetWindowShouldClose(w, GLFW_TRUE);  // the close button
                    seen.close_asked = std::chrono::steady_clock::now();
                    break;
                default:
                    if (n > 25 && a.shell.close_guard.close_sync_notice_open && !seen.modal_after) {
                        seen.modal_after =
                            std::chrono::duration<double>(std::chrono::steady_clock::now() - *seen.close_asked).count();
                        save.reset();  // the save ends: the window closes by itself
                    }
            }
        }),
        app::AppInputs{});

    EXPECT_EQ(end.kind, qrv_main::RunEndKind::Closed) << end.text;
    EXPECT_TRUE(seen.fitted);
    EXPECT_GT(seen.rect_height, 0);
    EXPECT_TRUE(seen.about_opened);
    EXPECT_TRUE(seen.about_closed_by_escape);
    EXPECT_EQ(seen.about_open_frames_with_escape_held, 8);  // a held key closes once
    EXPECT_TRUE(seen.about_closed_by_enter);
    EXPECT_FALSE(seen.canvas_saw_escape);
    ASSERT_TRUE(seen.modal_after);
    EXPECT_GE(*seen.modal_after, 3.0);
    EXPECT_LT(*seen.modal_after, 4.5);
    EXPECT_EQ(app::save_jobs_in_flight().load(), 0u);
}

TEST_F(ShellOnX, APlainStartShowsTheSplashThenTheLanguagePromptThenTheWindow) {
    const settings::Settings before = settings::get();
    settings::update([](settings::Settings& s) { s.ask_language_on_start = true; });
    env_.set("LANG", "pt_BR.UTF-8");
    struct Seen {
        std::optional<std::chrono::steady_clock::time_point> first;
        std::optional<double> splash_seconds;
        int prompt_frames = 0;
        bool confirmed = false;
        std::string title;
    } seen;
    const char* screenshot = std::getenv("QRV_SHELL_PROMPT_SCREENSHOT");
    qrv_main::WindowOptions o = window_options();
    o.decorated = false;  // a plain start opens undecorated, as the launch does
    const auto end = qrv_main::run_window(
        o, driven([](app::App&) {}, [&](app::App& a, app::FrameContext& f, int n) {
            // The frames' own clock: the splash is timed from its first frame's start, and the
            // work of that frame (textures, icons) takes nothing from its three seconds.
            const auto now = f.now();
            if (!seen.first) seen.first = now;
            if (a.startup.splash_active) return;
            if (!seen.splash_seconds) seen.splash_seconds = std::chrono::duration<double>(now - *seen.first).count();
            if (ui::language_dialog::showing(a.startup.language_prompt)) {
                if (++seen.prompt_frames == 5) {
                    if (screenshot != nullptr) save_screenshot(f.window(), screenshot);
                    key(f.window(), GLFW_KEY_ENTER, true);  // confirms the preselected language
                }
                return;
            }
            if (!seen.confirmed) {
                seen.confirmed = true;
                key(f.window(), GLFW_KEY_ENTER, false);
                return;
            }
            seen.title = a.shell.window_title.value_or("");
            f.close();
            (void)n;
        }),
        app::AppInputs{});
    EXPECT_EQ(end.kind, qrv_main::RunEndKind::Closed) << end.text;
    ASSERT_TRUE(seen.splash_seconds);
    EXPECT_GE(*seen.splash_seconds, 2.9);
    EXPECT_LT(*seen.splash_seconds, 5.0);
    EXPECT_EQ(seen.prompt_frames, 5);
    EXPECT_TRUE(seen.confirmed);
    EXPECT_EQ(settings::get().locale, "pt_BR");
    EXPECT_FALSE(settings::get().ask_language_on_start);
    EXPECT_EQ(seen.title, "Quorvalen 4 - " + i18n::messages::tr("case-title-draft"));
    i18n::messages::set_locale("en");
    settings::update([&](settings::Settings& s) { s = before; });
}

TEST_F(ShellOnX, ASplashPictureThatCannotBeDecodedStillRunsItsThreeSeconds) {
    const settings::Settings before = settings::get();
    settings::update([](settings::Settings& s) { s.ask_language_on_start = false; });
    struct Seen {
        std::optional<std::chrono::steady_clock::time_point> first;
        std::optional<double> splash_seconds;
        bool unavailable = false;
    } seen;
    const auto end = qrv_main::run_window(
        window_options(),
        driven(
            [](app::App& a) {
                a.startup.splash_source = [] { return util::Result<resources::RgbaImage>(util::fail("not a picture")); };
            },
            [&](app::App& a, app::FrameContext& f, int) {
                const auto now = f.now();
                if (!seen.first) seen.first = now;
                if (a.startup.splash_active) return;
                seen.unavailable = a.startup.splash_unavailable;
                seen.splash_seconds = std::chrono::duration<double>(now - *seen.first).count();
                f.close();
            }),
        app::AppInputs{});
    EXPECT_EQ(end.kind, qrv_main::RunEndKind::Closed) << end.text;
    EXPECT_TRUE(seen.unavailable);
    ASSERT_TRUE(seen.splash_seconds);
    EXPECT_GE(*seen.splash_seconds, 2.9);
    EXPECT_LT(*seen.splash_seconds, 5.0);
    settings::update([&](settings::Settings& s) { s = before; });
}

}  // namespace
