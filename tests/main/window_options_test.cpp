/*
 * Checks how a version string becomes a window title, how a remembered minimum width is kept or
 * replaced by 960, and how a restore state and two flags shape the options the window opens with.
 */
#include "main/window_options.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qrv_main {
namespace {

// The title takes the version up to its first dot, so "4.0.0-beta.19" gives 4 and "12" stays
// whole. An empty version leaves the space after the name.
TEST(WindowOptions, Title) {
    EXPECT_EQ(window_title("4.0.0-beta.19", false), "Quorvalen 4");
    EXPECT_EQ(window_title("4.0.0-beta.19", true), "Quorvalen 4 (DEBUG)");
    EXPECT_EQ(window_title("12", false), "Quorvalen 12");
    EXPECT_EQ(window_title("", false), "Quorvalen ");
}

// A width is kept when it is above 0 and at most 10000: 10000.0 stays, 10000.5 falls back to 960,
// and the smallest positive float still passes. NaN fails every ordered comparison, so it needs
// the fallback too.
TEST(WindowOptions, RestoredMinimumWidth) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const std::vector<std::pair<std::optional<float>, float>> cases = {
        {std::nullopt, 960.0f},
        {0.0f, 960.0f},
        {-0.0f, 960.0f},
        {-5.0f, 960.0f},
        {std::nanf(""), 960.0f},
        {kInf, 960.0f},
        {-kInf, 960.0f},
        {10000.5f, 960.0f},
        {10000.0f, 10000.0f},
        {1200.0f, 1200.0f},
        {std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::denorm_min()},
    };
    for (const auto& [in, expected] : cases) {
        EXPECT_EQ(min_window_width(in), expected) << (in ? *in : -1.0f);
    }
}

TEST(WindowOptions, PlainStartRestoreAndCase) {
    const WindowOptions plain = make_window_options(std::nullopt, false, false, "4.0.0");
    EXPECT_FALSE(plain.decorated);
    EXPECT_TRUE(plain.transparent);
    EXPECT_FALSE(plain.outer_pos);
    EXPECT_FALSE(plain.inner_size);
    EXPECT_EQ(plain.min_width, 960.0f);
    EXPECT_EQ(plain.min_height, 240.0f);
    EXPECT_TRUE(plain.persistence_written);

    // Both flags are set together here, so this case does not tell which of them causes which
    // change.
    const WindowOptions with_case = make_window_options(std::nullopt, true, true, "4.0.0");
    EXPECT_TRUE(with_case.decorated);
    EXPECT_EQ(with_case.title, "Quorvalen 4 (DEBUG)");
    EXPECT_FALSE(with_case.persistence_written) << "a window opened beside the first one";

    WindowRestore restore;
    restore.inner_size = std::array<float, 2>{1000.0f, 700.0f};
    restore.min_width = 1100.0f;
    // Both flags are false, so the decoration comes from the restore state alone.
    const WindowOptions restored = make_window_options(restore, false, false, "4.0.0");
    EXPECT_TRUE(restored.decorated);
    EXPECT_FALSE(restored.outer_pos);  // left to the window system
    ASSERT_TRUE(restored.inner_size);
    EXPECT_EQ((*restored.inner_size)[0], 1000.0f);
    EXPECT_EQ(restored.min_width, 1100.0f);
}

}  // namespace
}  // namespace qrv_main
