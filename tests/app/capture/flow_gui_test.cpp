// The capture command's pieces in frame order on a private X server: the command, the first
// copy, the second copy a few frames later, the save-to-case step receiving both copies of the
// picture behind the canvas, and the saved background coming back as the canvas backdrop's
// texture with the same pixels.

#include "app/capture/action.hpp"
#include "app/capture/schedule.hpp"
#include "ui/backdrop/canvas_background.hpp"
#include "util/image_encode.hpp"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>

#include "support/deadline.hpp"
#include "support/pattern_window.hpp"
#include "support/private_display.hpp"

namespace {

using test_support::PatternPixel;

class KeepingTarget final : public app::CaseCaptureTarget {
public:
    std::vector<app::CaptureImages> saved;
    bool case_open() const override { return true; }
    util::Result<app::SavedCaptureIds> save_to_case(app::CaptureImages images, bool, bool) override {
        saved.push_back(std::move(images));
        return app::SavedCaptureIds{"case", "capture", "bg-media"};
    }
};

void expect_pattern(const std::vector<uint8_t>& rgba, uint32_t w, uint32_t h, int dx, int dy) {
    ASSERT_EQ(rgba.size(), size_t{w} * h * 4);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* p = &rgba[(size_t{y} * w + x) * 4];
            const int px = static_cast<int>(x) + dx, py = static_cast<int>(y) + dy;
            ASSERT_EQ(p[0], PatternPixel::r(px, py)) << x << "," << y;
            ASSERT_EQ(p[1], PatternPixel::g(px, py)) << x << "," << y;
            ASSERT_EQ(p[2], PatternPixel::b(px, py)) << x << "," << y;
            ASSERT_EQ(p[3], 255);
        }
    }
}

TEST(CaptureFlowOnX, ThePictureBehindTheCanvasReachesTheCaseAndTheBackdrop) {
    test_support::use_private_display();
    Display* probe = XOpenDisplay(nullptr);
    if (!probe) GTEST_SKIP() << "no X display";
    XCloseDisplay(probe);

    // The other program's trace under the canvas: window content at (300, 200), canvas 10
    // points in and 30 down, 240 × 160 points at 1 px per point.
    test_support::PatternWindow trace(300, 200, 400, 300);
    ASSERT_TRUE(trace.ok());
    const app::CanvasGrab grab = app::screen_canvas_grab(300.0f, 200.0f, platform::PointRect{10, 30, 250, 190}, 1.0f);

    KeepingTarget cases;
    app::CaptureCommandState command;
    std::optional<app::PendingCapture> pending;
    bool requested = true;  // the toolbar's button
    double t = 10.0;
    int captures = 0;
    for (int frame = 0; frame < 10; ++frame, t += 0.05) {
        app::CaptureCommandInputs in;
        in.now = t;
        in.capture_pending = pending.has_value();
        if (app::capture_command_step(requested, command, in) == app::CaptureCommandAction::CaptureNow) {
            ++captures;
            const auto r = app::capture_canvas(cases, pending, grab, 0, t);
            EXPECT_FALSE(r.status_hint);
        }
        EXPECT_FALSE(app::service_pending_capture(cases, pending, grab, t));
    }
    EXPECT_EQ(captures, 1);
    ASSERT_EQ(cases.saved.size(), 1u);
    const auto& shot = cases.saved[0].screenshot;
    const auto& background = cases.saved[0].background;
    ASSERT_TRUE(shot && background);
    EXPECT_EQ(shot->width, 240u);
    EXPECT_EQ(shot->height, 160u);
    expect_pattern(shot->rgba, shot->width, shot->height, 10, 30);
    expect_pattern(background->rgba, background->width, background->height, 10, 30);

    // The save job hands the background's PNG back; the backdrop shows it without a fetch.
    auto png = util::encode_png(background->rgba, background->width, background->height);
    ASSERT_TRUE(png);
    canvas_background::CanvasBackground backdrop;
    backdrop.set_source("bg-media");
    backdrop.offer_saved_image("bg-media", *png);
    std::optional<resources::RgbaImage> uploaded;
    const canvas_background::Uploader upload = [&](std::string name, const resources::RgbaImage& img) {
        uploaded = img;
        return std::optional<resources::TextureHandle>(resources::TextureHandle(1, img.width, img.height, name, {}));
    };
    test_support::wait_until([&] {
        backdrop.update(canvas_background::no_case_media(), {}, t, upload);
        return backdrop.shown() == "bg-media";
    }, test_support::kPatience, std::chrono::milliseconds(5));
    ASSERT_EQ(backdrop.shown(), "bg-media");
    ASSERT_TRUE(uploaded);
    expect_pattern(uploaded->pixels, uploaded->width, uploaded->height, 10, 30);
}

}  // namespace
