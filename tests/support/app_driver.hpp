#pragma once
// The program's application in the real window host, driven by a script: the App is built as a
// start builds it, a `prepare` step adjusts it before the first frame, and a script runs after
// each of its frames. Input goes through the GUI backend's own callbacks, as GLFW delivers it.
//
// Also here: a scope picture to use as the canvas backdrop, a start as after a restart with that
// backdrop, and saving the main window's content from the screen as PNG.

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>

#include "app/app.hpp"
#include "main/window_host.hpp"
#include "platform/screen_capture.hpp"
#include "resources/texture.hpp"
#include "support/app_backdrop.hpp"
#include "support/deadline.hpp"
#include "util/image_encode.hpp"

namespace test_support {

// A trace as an oscilloscope program shows it: a dark screen with a grid, a pressure curve and
// a reluctor-wheel square wave.
inline resources::RgbaImage scope_picture(uint32_t w, uint32_t h) {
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

// Drives the application inside the real window host: `script` runs after each frame of the
// App, with the frame number. A script that has not closed the window within the run's time
// limit fails the test and the window closes, so that a stuck script never hangs the suite.
class Driver final : public app::FrameHandler {
public:
    using Script = std::function<void(app::App&, app::FrameContext&, int)>;
    Driver(std::unique_ptr<app::FrameHandler> app, Script script) : app_(std::move(app)), script_(std::move(script)) {}

    void update(app::FrameContext& f) override {
        using namespace std::chrono_literals;
        app_->update(f);
        script_(*static_cast<app::App*>(app_.get()), f, frame_++);
        if (!f.close_requested() && run_limit_.passed()) {
            ADD_FAILURE() << "the script did not end within " << kRunLimit.count() << " s (frame " << frame_ << ")";
            f.close();
        }
        f.request_repaint_after(16ms);
    }
    [[nodiscard]] std::array<float, 4> clear_color() const override { return app_->clear_color(); }
    [[nodiscard]] std::optional<app::PixelRectI> draw_first() override { return app_->draw_first(); }

private:
    std::unique_ptr<app::FrameHandler> app_;
    Script script_;
    int frame_ = 0;
    Deadline run_limit_{kRunLimit};
};

// The program's application, built as a start builds it; `prepare` adjusts it before the
// first frame.
inline app::AppFactory driven(std::function<void(app::App&)> prepare, Driver::Script script) {
    return [prepare = std::move(prepare), script = std::move(script)](
               const app::CreationContext& c, app::AppInputs in) -> util::Result<std::unique_ptr<app::FrameHandler>> {
        auto made = app::app_factory()(c, std::move(in));
        if (!made) return std::unexpected(made.error());
        auto* a = dynamic_cast<app::App*>(made->get());
        if (a == nullptr) return util::fail("not the application");
        prepare(*a);
        return std::make_unique<Driver>(std::move(*made), script);
    };
}

// A start as after a restart: no splash, no language prompt, the scope picture as the backdrop
// of a capture of the open case.
inline void with_backdrop(app::App& a) {
    a.startup.splash_active = false;
    a.startup.language_prompt.open = false;
    ASSERT_TRUE(show_backdrop(a, "scope", scope_picture(1600, 900)));
}

// The main window: 1280 × 800 at (320, 120), opaque.
inline qrv_main::WindowOptions window_options() {
    qrv_main::WindowOptions o;
    o.title = "Quorvalen";
    o.inner_size = std::array<float, 2>{1280.0f, 800.0f};
    o.outer_pos = std::array<float, 2>{320.0f, 120.0f};
    o.transparent = false;
    return o;
}

// A key event as GLFW delivers it: to the window's installed key callback, which hands it on to
// the GUI backend and to the canvas's event queue.
inline void key(GLFWwindow* w, int k, bool down, int mods = 0) {
    const GLFWkeyfun installed = glfwSetKeyCallback(w, nullptr);
    glfwSetKeyCallback(w, installed);
    if (installed != nullptr) installed(w, k, glfwGetKeyScancode(k), down ? GLFW_PRESS : GLFW_RELEASE, mods);
}

// Presses the primary button at (x, y) of the window's content, as GLFW delivers it: the
// pointer is moved there and the button's press reaches the GUI backend's callback; the release
// is the button's real state in the next frame.
inline void press_at(GLFWwindow* w, float x, float y) {
    glfwSetCursorPos(w, x, y);
    const GLFWmousebuttonfun installed = glfwSetMouseButtonCallback(w, nullptr);
    glfwSetMouseButtonCallback(w, installed);
    if (installed != nullptr) installed(w, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
}

// A typed character as GLFW delivers it, through the window's installed character callback.
inline void type_char(GLFWwindow* w, unsigned int ch) {
    const GLFWcharfun installed = glfwSetCharCallback(w, nullptr);
    glfwSetCharCallback(w, installed);
    if (installed != nullptr) installed(w, ch);
}

// The main window's content as it is on the screen.
inline void save_screenshot(GLFWwindow* w, const char* path) {
    int x = 0, y = 0, width = 0, height = 0;
    glfwGetWindowPos(w, &x, &y);
    glfwGetWindowSize(w, &width, &height);
    auto shot = platform::capture_screen_rect(x, y, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 0);
    ASSERT_TRUE(shot);
    auto png = util::encode_png(shot->rgba, shot->width, shot->height);
    ASSERT_TRUE(png);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), png->size());
}

}  // namespace test_support
