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
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>

#include "app/app.hpp"
#include "app/save_jobs.hpp"
#include "ui/language_dialog.hpp"
#include "i18n/messages.hpp"
#include "settings/store.hpp"
#include "main/window_host.hpp"
#include "platform/screen_capture.hpp"
#include "resources/texture.hpp"
#include "support/app_backdrop.hpp"
#include "support/app_driver.hpp"
#include "support/env_guard.hpp"
#include "support/private_display.hpp"
#include "support/temp_dir.hpp"
#include "util/image_encode.hpp"

namespace {

using namespace std::chrono_literals;
using test_support::driven;

// A trace as an oscilloscope program shows it: a dark screen with a grid, a pressure curve and
// a reluctor-wheel square wave.
resources::RgbaImage scope_picture(uint32_t w, uint32_t h) {
    resources::RgbaImage img;
    img.width = w;
    img.height = h;
    img.pixels.assign(size_t{w} * h * 4, 0);
    auto put = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
        if (x < 0 || y < 0 || x >= static_cast<int>(w) || y >= static_cast<int>(h)) return;
        uint8_t* p = &img.pixels[(size_t(y) * w + size_t(x)) * 4];
        p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
    };
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) put(int(x), int(y), 12, 16, 20);
    for (uint32_t x = 0; x < w; x += w / 10)
        for (uint32_t y = 0; y < h; ++y) put(int(x), int(y), 40, 48, 56);
    for (uint32_t y = 0; y < h; y += h / 8)
        for (uint32_t x = 0; x < w; ++x) put(int(x), int(y), 40, 48, 56);
    int last = -1;
    for (uint32_t x = 0; x < w; ++x) {
        const double t = double(x) / w * 2.0;  // two engine cycles
        const double phase = std::fmod(t, 1.0);
        const double peak = std::exp(-std::pow((phase - 0.5) * 9.0, 2.0));
        const int y = int(h * 0.72 - peak * h * 0.5 + std::sin(t * 40) * 3);
        for (int k = std::min(last < 0 ? y : last, y); k <= std::max(last < 0 ? y : last, y); ++k)
            for (int d = 0; d < 3; ++d) put(int(x), k + d, 250, 210, 60);
        last = y;
        const bool tooth = std::fmod(t * 30, 1.0) < 0.5 && std::fmod(t, 1.0) > 0.06;
        const int sq = tooth ? int(h * 0.88) : int(h * 0.94);
        for (int d = 0; d < 2; ++d) put(int(x), sq + d, 90, 200, 255);
    }
    return img;
}

// A start as after a restart: no splash, no language prompt, a backdrop image chosen.
void with_backdrop(app::App& a) {
    a.startup.splash_active = false;
    a.startup.language_prompt.open = false;
    ASSERT_TRUE(test_support::show_backdrop(a, "scope", scope_picture(1600, 900)));
}

qrv_main::WindowOptions options() {
    qrv_main::WindowOptions o;
    o.title = "Quorvalen";
    o.inner_size = std::array<float, 2>{1280.0f, 800.0f};
    o.outer_pos = std::array<float, 2>{320.0f, 120.0f};
    o.transparent = false;
    return o;
}

void key(GLFWwindow* w, int k, bool down) { ImGui_ImplGlfw_KeyCallback(w, k, 0, down ? GLFW_PRESS : GLFW_RELEASE, 0); }

// The main window's content as it is on the screen.
void save_screenshot(GLFWwindow* w, const char* path) {
    int x = 0, y = 0, width = 0, height = 0;
    glfwGetWindowPos(w, &x, &y);
    glfwGetWindowSize(w, &width, &height);
    auto shot = platform::capture_screen_rect(x, y, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 0);
    ASSERT_TRUE(shot);
    auto png = util::encode_png(shot->rgba, shot->width, shot->height);
    ASSERT_TRUE(png);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), png->size());
}

class ShellOnX : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test_support::use_private_display()) GTEST_SKIP() << "no Xvfb";
        // Settings the language prompt writes stay in the test's folder.
        env_.set("XDG_CONFIG_HOME", (home_ / "config").string());
        env_.set("XDG_DATA_HOME", (home_ / "data").string());
        env_.set("XDG_CACHE_HOME", (home_ / "cache").string());
    }

    test_support::TempDir home_;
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
        options(), driven(with_backdrop, [&](app::App& a, app::FrameContext& f, int n) {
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
                    if (n > 1000) f.close();  // never hang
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
        std::optional<app::Clock::time_point> first;  // the frame clock, as the splash times itself
        std::optional<double> splash_seconds;
        int prompt_frames = 0;
        bool confirmed = false;
        std::string title;
    } seen;
    const char* screenshot = std::getenv("QRV_SHELL_PROMPT_SCREENSHOT");
    qrv_main::WindowOptions o = options();
    o.decorated = false;  // a plain start opens undecorated, as the launch does
    const auto end = qrv_main::run_window(
        o, driven([](app::App&) {}, [&](app::App& a, app::FrameContext& f, int n) {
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

}  // namespace
