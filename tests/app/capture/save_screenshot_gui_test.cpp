// Screen to file, end to end on a private X server: a known picture on the screen is copied
// the way the save-screen action copies the canvas, saved through a scripted file dialog with
// the 360° offset caption, and the PNG on disk holds the same pixels above the caption strip.

// Project headers first: Xlib defines a macro named Status.
#include "app/capture/save_screenshot.hpp"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <X11/Xlib.h>

#include <fstream>
#include <iterator>

#include "platform/screen_capture.hpp"
#include "platform/screen_rect.hpp"
#include "resources/embedded.hpp"
#include "support/deadline.hpp"
#include "support/fake_file_dialog.hpp"
#include "support/pattern_window.hpp"
#include "support/private_display.hpp"
#include "support/temp_dir.hpp"

namespace {

using test_support::PatternPixel;

TEST(SaveScreenOnX, WritesAStampedPngOfWhatTheScreenShows) {
    test_support::use_private_display();
    Display* probe = XOpenDisplay(nullptr);
    if (!probe) GTEST_SKIP() << "no X display";
    XCloseDisplay(probe);

    // The "window" content starts at (200, 100) on the screen; its canvas is 40 points below
    // the content's top, 320 × 180 points, at 1 pixel per point.
    test_support::PatternWindow screen_picture(200, 100, 400, 300);
    ASSERT_TRUE(screen_picture.ok());
    const auto rect = platform::canvas_screen_rect_unchecked(200.0f, 100.0f, platform::PointRect{0, 40, 320, 220}, 1.0f);
    ASSERT_TRUE(rect);
    auto copy = platform::capture_screen_rect(rect->x, rect->y, rect->width, rect->height, 0);
    ASSERT_TRUE(copy);

    test_support::TempDir dir;
    auto saved = app::run_save_screenshot(app::SaveScreenshotJob{
        std::move(*copy), 25, test_support::answering(dir / "scope"),
        resources::get_asset("fonts/DejaVuSans.ttf")->contents});
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->path, dir / "scope.png");

    std::ifstream in(saved->path, std::ios::binary);
    const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    int w = 0, h = 0, n = 0;
    stbi_uc* px = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n, 4);
    ASSERT_TRUE(px);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 180 + 30);
    EXPECT_EQ(n, 4);
    for (int y = 0; y < 180; ++y) {
        for (int x = 0; x < 320; ++x) {
            const stbi_uc* p = px + (size_t(y) * w + x) * 4;
            // Canvas pixel (x, y) is pattern pixel (x, y + 40).
            ASSERT_EQ(p[0], PatternPixel::r(x, y + 40)) << x << "," << y;
            ASSERT_EQ(p[1], PatternPixel::g(x, y + 40)) << x << "," << y;
            ASSERT_EQ(p[2], PatternPixel::b(x, y + 40)) << x << "," << y;
            ASSERT_EQ(p[3], 255) << "opaque at " << x << "," << y;
        }
    }
    int strip = 0, text = 0;
    for (int y = 180; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const stbi_uc* p = px + (size_t(y) * w + x) * 4;
            strip += p[0] == 40 && p[1] == 40 && p[2] == 40 && p[3] == 255;
            text += p[0] == 255 && p[1] == 80 && p[2] == 80;
        }
    }
    stbi_image_free(px);
    EXPECT_GT(strip, 320 * 30 / 2);
    EXPECT_GT(text, 20);
}

}  // namespace

namespace {

TEST(SaveScreenOnX, ActionReportsUnknownPositionAndFailedCopies) {
    test_support::use_private_display();
    Display* probe = XOpenDisplay(nullptr);
    if (!probe) GTEST_SKIP() << "no X display";
    XCloseDisplay(probe);
    test_support::TempDir dir;
    app::SaveScreenInputs in;
    in.canvas = platform::PointRect{0, 0, 100, 80};
    in.dialog = test_support::answering(dir / "a.png");
    auto unknown = app::start_save_screen_action(in);
    EXPECT_FALSE(unknown.job);
    ASSERT_TRUE(unknown.status);
    EXPECT_EQ(unknown.status->id, "screenshot-window-position-unknown");

    in.content_min_x = 5000.0f, in.content_min_y = 5000.0f;  // off every monitor
    auto off = app::start_save_screen_action(in);
    EXPECT_FALSE(off.job);
    ASSERT_TRUE(off.status);
    EXPECT_EQ(off.status->id, "screenshot-failed");

    in.content_min_x = 10.0f, in.content_min_y = 10.0f;
    auto started = app::start_save_screen_action(in);
    ASSERT_TRUE(started.job);
    EXPECT_FALSE(started.status);
    std::optional<util::Result<app::SavedScreenshot>> done;
    test_support::wait_until([&] { return (done = started.job->poll()).has_value(); });
    ASSERT_TRUE(done && *done);
    EXPECT_EQ((*done)->path, dir / "a.png");
    EXPECT_TRUE(std::filesystem::exists(dir / "a.png"));
}

}  // namespace
