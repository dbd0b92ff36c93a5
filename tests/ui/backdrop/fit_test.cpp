// The fit-to-backdrop window size, when the fit button is enabled, and where the window moves
// so that the new size stays inside the work area.

#include "ui/backdrop/fit.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

using ui::FitInputs;
using ui::Point2;
using ui::Size2;

// The panels are the inner size minus the canvas, here 900 - 800 = 100 and 680 - 600 = 80 points.
// The base case then gives 1920 / 1.5 + 100 = 1380 by 1080 / 1.5 + 80 = 800.
TEST(BackdropFit, SizeIsBackdropPixelsPlusThePanelsAround) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        FitInputs in;
        std::optional<Size2> want;
    };
    // 1920 × 1080 px at 1.5 px/pt with 100 × 80 pt of panels around the canvas.
    const FitInputs base{Size2{1920, 1080}, Size2{900, 680}, Size2{800, 600}, 1.5f, std::nullopt};
    // Changes a copy, so base stays as it is for the cases that follow.
    auto with = [&](auto change) {
        FitInputs in = base;
        change(in);
        return in;
    };
    const Case cases[] = {
        {"1:1 at 1.5 px per point", base, Size2{1380, 800}},
        {"limited by the work area", with([](FitInputs& in) { in.work_area = Size2{1300, 2000}; }), Size2{1300, 800}},
        {"NaN side takes the work area's", with([&](FitInputs& in) {
             // Ordering comparisons with NaN are false, so a limit taken the wrong way round would
             // let it through. The height is still computed from the backdrop: 800 fits under 900.
             in.backdrop_pixels = Size2{nan, 1080};
             in.work_area = Size2{1600, 900};
         }),
         Size2{1600, 800}},
        {"no backdrop", with([](FitInputs& in) { in.backdrop_pixels.reset(); }), std::nullopt},
        {"content size unknown", with([](FitInputs& in) { in.inner_size.reset(); }), std::nullopt},
        {"empty canvas", with([](FitInputs& in) { in.canvas = Size2{0, 600}; }), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ui::backdrop_fit_size(c.in), c.want) << c.name;
}

// Each side counts on its own, in either direction: a difference of exactly 2 keeps the button
// off, 2.5 in width or 3 in height alone turns it on. If either size is missing it stays off.
TEST(BackdropFit, ButtonEnabledBeyondTwoPoints) {
    EXPECT_FALSE(ui::fit_button_enabled(Size2{1380, 800}, Size2{1382, 798}));
    EXPECT_TRUE(ui::fit_button_enabled(Size2{1380, 800}, Size2{1382.5f, 800}));
    EXPECT_TRUE(ui::fit_button_enabled(Size2{1380, 800}, Size2{1380, 797}));
    EXPECT_FALSE(ui::fit_button_enabled(std::nullopt, Size2{1, 1}));
    EXPECT_FALSE(ui::fit_button_enabled(Size2{1, 1}, std::nullopt));
}

// No value means the window can stay where it is. Otherwise only the overrunning coordinate
// changes: 1920 - 800 = 1120, or 1080 - 600 = 480. For the oversized window 1920 - 2500 is
// negative, so the origin has to win over the far edge.
TEST(BackdropFit, WindowMovesBackIntoTheWorkArea) {
    const Point2 wmin{0, 30}, wmax{1920, 1080};
    EXPECT_EQ(ui::fit_window_position({100, 100}, {800, 600}, wmin, wmax), std::nullopt);
    EXPECT_EQ(ui::fit_window_position({1500, 100}, {800, 600}, wmin, wmax), (Point2{1120, 100}));
    EXPECT_EQ(ui::fit_window_position({500, 900}, {800, 600}, wmin, wmax), (Point2{500, 480}));
    // Larger than the work area: stops at its origin.
    EXPECT_EQ(ui::fit_window_position({200, 200}, {2500, 1500}, wmin, wmax), (Point2{0, 30}));
}

}  // namespace

#include "ui/backdrop/overlays.hpp"

namespace {

TEST(BackdropOverlays, LoadingOverlayThenOfflineNoticeNeverOverVideo) {
    using ui::BackdropOverlayInputs;
    struct Case {
        const char* name;
        BackdropOverlayInputs in;
        bool loading, offline, clear;
    };
    // Time 8 against a deadline of 8 already counts as passed. A failure shows the notice only
    // once the loading overlay is gone, and without a deadline there is nothing to clear.
    const Case cases[] = {
        {"loading within 8 s", {5, false, true, false, false, 8}, true, false, false},
        {"deadline passed", {8, false, true, false, true, 8}, false, true, true},
        {"texture arrived", {5, false, true, true, false, 8}, false, false, true},
        {"failed, no deadline", {5, false, true, false, true, std::nullopt}, false, true, false},
        {"failed under the loading overlay", {5, false, true, false, true, 8}, true, false, false},
        {"video backdrop", {5, true, true, false, true, 8}, false, false, true},
        {"nothing requested", {5, false, false, false, false, 8}, false, false, true},
    };
    for (const Case& c : cases) {
        const auto out = ui::backdrop_overlays(c.in);
        EXPECT_EQ(out.loading_overlay, c.loading) << c.name;
        EXPECT_EQ(out.offline_notice, c.offline) << c.name;
        EXPECT_EQ(out.clear_loading_until, c.clear) << c.name;
    }
}

}  // namespace
