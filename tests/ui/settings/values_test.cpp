// The values the settings rows compute: pressure conversion, slider write-back, the video cap in
// whole units, colours, the logo preview's size, the window's fitted size and the figures of the
// media-cache messages.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ui/settings/appearance.hpp"
#include "ui/settings/choice_lists.hpp"
#include "ui/settings/data.hpp"
#include "ui/settings/dialog.hpp"
#include "ui/settings/grid.hpp"
#include "ui/settings/logo_row.hpp"
#include "ui/settings/media_cache.hpp"

namespace ui {
namespace {

using settings::PressureUnit;

// Each expected value repeats the arithmetic in the order the conversion has to use: first into
// kPa, then from kPa to the target unit. The comparison is exact, so folding two factors into one
// could shift the last bit of a double and fail a row.
TEST(SettingsValues, PressureConversionKeepsTheOrderOfOperations) {
    constexpr double k = 0.145038;
    struct Case {
        PressureUnit from, to;
        double x, want;
    };
    // BAR to PSI, for example, is 1.013 * 100 = 101.3 kPa, then times k, about 14.69 psi. The last
    // row asks for the unit it already has and must get 14.7 back untouched; a trip through kPa
    // could leave a rounding error.
    const Case cases[] = {
        {PressureUnit::KPA, PressureUnit::PSI, 102.3, 102.3 * k},
        {PressureUnit::PSI, PressureUnit::KPA, 14.7, 14.7 / k},
        {PressureUnit::BAR, PressureUnit::KPA, 1.013, 1.013 * 100.0},
        {PressureUnit::MILLIBAR, PressureUnit::KPA, 1013.0, 1013.0 * 0.1},
        {PressureUnit::BAR, PressureUnit::PSI, 1.013, 1.013 * 100.0 * k},
        {PressureUnit::MILLIBAR, PressureUnit::PSI, 1013.0, 1013.0 * 0.1 * k},
        {PressureUnit::KPA, PressureUnit::BAR, 101.3, 101.3 * 0.01},
        {PressureUnit::PSI, PressureUnit::BAR, 14.7, 14.7 / k * 0.01},
        {PressureUnit::MILLIBAR, PressureUnit::BAR, 1013.0, 1013.0 * 0.1 * 0.01},
        {PressureUnit::KPA, PressureUnit::MILLIBAR, 101.3, 101.3 * 10.0},
        {PressureUnit::PSI, PressureUnit::MILLIBAR, 14.7, 14.7 / k * 10.0},
        {PressureUnit::BAR, PressureUnit::MILLIBAR, 1.013, 1.013 * 100.0 * 10.0},
        {PressureUnit::PSI, PressureUnit::PSI, 14.7, 14.7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(settings_lists::convert_pressure(c.x, c.from, c.to), c.want)
            << static_cast<int>(c.from) << " -> " << static_cast<int>(c.to);
    }
    // A round trip through psi comes back up to rounding.
    const double psi = settings_lists::convert_pressure(102.3, PressureUnit::KPA, PressureUnit::PSI);
    EXPECT_NEAR(psi, 14.8373874, 1e-7);
    // Dividing by k undoes the multiplication only up to rounding, hence a tolerance here where
    // the table above demands equality.
    EXPECT_NEAR(settings_lists::convert_pressure(psi, PressureUnit::PSI, PressureUnit::KPA), 102.3, 1e-12);
}

// The fraction is dropped, not rounded (60.9 gives 60), and values outside the field's range stop
// at its ends. The limits have to be applied before the cast, because converting an out-of-range
// double or a NaN to an integer type is undefined behaviour in C++; NaN is given the value 0.
TEST(SettingsValues, SliderWriteBackIsCutAndClampedToTheFieldType) {
    EXPECT_EQ(settings_grid::slider_to_field<uint8_t>(60.9), 60);
    EXPECT_EQ(settings_grid::slider_to_field<uint8_t>(300.0), 255);
    EXPECT_EQ(settings_grid::slider_to_field<uint16_t>(-4.0), 0);
    EXPECT_EQ(settings_grid::slider_to_field<uint16_t>(70000.0), 65535);
    EXPECT_EQ(settings_grid::slider_to_field<uint8_t>(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(settings_grid::slider_with_suffix(" fps"), "%.0f fps");
    // The suffix becomes part of a printf format, so a percent sign has to be doubled to be shown
    // as one.
    EXPECT_EQ(settings_grid::slider_with_suffix("%"), "%.0f%%");
}

TEST(SettingsValues, VideoCapInWholeUnits) {
    struct Case {
        uint64_t bytes;
        int32_t units;
    };
    // One unit is 2^30 bytes and the result stays within 1 to 50. One and a half units are cut to
    // 1, zero is raised to 1, and 2^40 bytes, which would be 1024 units, stop at 50.
    const Case cases[] = {{0, 1}, {(3ull << 30) / 2, 1}, {2ull << 30, 2}, {1ull << 40, 50}, {~0ull, 50}};
    for (const Case& c : cases) EXPECT_EQ(settings_data::cap_units(c.bytes), c.units) << c.bytes;
    EXPECT_EQ(settings_data::cap_bytes(3), 3'221'225'472ull);
}

TEST(SettingsValues, ColoursAreEditedOpaque) {
    const auto f = settings_appearance::colour_floats({255, 0, 51, 128});
    EXPECT_FLOAT_EQ(f[0], 1.0f);
    EXPECT_FLOAT_EQ(f[2], 0.2f);
    // Channels are scaled by 255 and cut: 0.5 gives 127.5 and so 127. The three floats carry no
    // alpha, so the result gets 255 whatever the edited colour had before.
    EXPECT_EQ(settings_appearance::colour_from_floats({0.5f, 1.0f, 0.0f}), (util::Rgba8{127, 255, 0, 255}));
    // Out-of-range channels are clamped first; 0.999 * 255 = 254.7 is cut to 254, so only a full
    // 1.0 or more reaches 255.
    EXPECT_EQ(settings_appearance::colour_from_floats({1.5f, -0.1f, 0.999f}), (util::Rgba8{255, 0, 254, 255}));
}

TEST(SettingsValues, LogoPreviewFitsAHundredPointBoxWithoutEnlarging) {
    struct Case {
        uint32_t w, h;
        float sw, sh;
    };
    // Both sides share one scale, set by the longer side and capped at 1: 400 x 200 is scaled by
    // 0.25 to 100 x 50, while 60 x 30 stays as it is. An image with a zero side gives an empty
    // size instead of a division by zero.
    const Case cases[] = {{400, 200, 100, 50}, {60, 30, 60, 30}, {100, 300, 100.0f / 3.0f, 100}, {0, 10, 0, 0}};
    for (const Case& c : cases) {
        const ImVec2 s = settings_logo::preview_size(c.w, c.h);
        EXPECT_FLOAT_EQ(s.x, c.sw);
        EXPECT_FLOAT_EQ(s.y, c.sh);
    }
}

TEST(SettingsValues, FittedSizeGrowsWithinTheScreenAndNeverShrinks) {
    app::ScreenInfo screen;
    screen.monitor_size = ImVec2(1920, 1080);
    // The work area is 40 pixels shorter than the monitor so that the two can be told apart: 80 %
    // of 1080 is the expected 864, while 80 % of 1040 would be 832.
    screen.work_area_pixels = app::PixelRect{0, 0, 1920, 1040};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        ImVec2 needed, fitted, want;
    };
    // Width and height are settled independently. In the last row the width stays at 789 because
    // NaN is ignored, while the height still grows from 340 to 500.
    const Case cases[] = {
        {{500, 200}, {789, 340}, {789, 340}},         // never below the initial size
        {{900, 600}, {789, 340}, {900, 600}},         // grows to the content
        {{700, 300}, {900, 600}, {900, 600}},         // a shorter section keeps the larger size
        {{3000, 2000}, {789, 340}, {1824, 864}},      // 95 % of the width, 80 % of the monitor height
        {{nan, 500}, {789, 340}, {789, 500}},         // a component that is not a number is ignored
    };
    for (const Case& c : cases) {
        const ImVec2 s = settings_dialog::fit_size(c.needed, c.fitted, screen);
        EXPECT_FLOAT_EQ(s.x, c.want.x);
        EXPECT_FLOAT_EQ(s.y, c.want.y);
    }
    // Without a monitor nothing limits the size.
    const ImVec2 s = settings_dialog::fit_size({3000, 2000}, {789, 340}, app::ScreenInfo{});
    EXPECT_FLOAT_EQ(s.x, 3000);
}

// The note gets the first argument less the second, held between 200 and 520: 408 - 8 = 400 fits,
// 92 is raised to 200 and 892 is cut to 520.
TEST(SettingsValues, NoteWidthAndCacheFigures) {
    EXPECT_FLOAT_EQ(settings_grid::note_width(100, 8), 200);
    EXPECT_FLOAT_EQ(settings_grid::note_width(408, 8), 400);
    EXPECT_FLOAT_EQ(settings_grid::note_width(900, 8), 520);
    EXPECT_EQ(usage_video_gb(1'610'612'736), "1.5");
    EXPECT_EQ(usage_video_gb(0), "0.0");
    // One byte short of 6 MiB still reads 5, so the image figure is cut to whole units.
    EXPECT_EQ(usage_images_mb(5'242'880 + 1'048'575), "5");
    EXPECT_EQ(megabytes_text(3'145'728), "3.0");
    EXPECT_EQ(megabytes_text(1024), "0.0");
    // This is about 12.2999992 MiB; the text rounds to the nearest tenth, where cutting would show
    // 12.2.
    EXPECT_EQ(megabytes_text(12'897'484), "12.3");
}

}  // namespace
}  // namespace ui
