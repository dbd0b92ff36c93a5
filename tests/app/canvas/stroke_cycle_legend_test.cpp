/*
 * Checks where the stroke legend sits, what its four rows say and when it is shown. Position and
 * rows are computed from the overlay alone, so those tests need no ImGui context. The last test
 * runs one headless ImGui frame and passes a fake colour strip that records its calls.
 */
#include "app/canvas/stroke_cycle_legend.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include "i18n/messages.hpp"

namespace app {
namespace {

elements::PressureWaveformOverlays overlay_at(int32_t x, int32_t y) {
    elements::PressureWaveformOverlays o;
    o.n_cylinders = 4;
    o.x = x;
    o.y = y;
    o.w = 300;
    o.h = 100;
    return o;
}

TEST(StrokeCycleLegend, PositionAboveTheOverlayNeverAboveTheWindow) {
    struct Case {
        int32_t x, y;
        canvas::CanvasTransform view;
        canvas::Vec2 at;
    };
    // The legend sits 44 points above the overlay's mapped top, clamped at 0: 270 gives 226, while
    // 30 would give -14. The view applies first and the 44 is not scaled: 270 * 0.5 + 20 - 44 =
    // 111.
    const Case cases[] = {
        {200, 270, {}, {200, 226}},
        {200, 30, {}, {200, 0}},
        {200, -100, {}, {200, 0}},
        {200, 270, {0.5f, {10, 20}}, {110, 111}},
    };
    for (const auto& c : cases) EXPECT_EQ(stroke_cycle_legend_position(overlay_at(c.x, c.y), c.view), c.at);
}

TEST(StrokeCycleLegend, RowsInStrokeOrderWithDefaultColours) {
    i18n::messages::set_locale("en");
    auto o = overlay_at(0, 0);
    auto rows = stroke_cycle_legend_rows(o);
    EXPECT_EQ(rows[0].text, i18n::messages::tr("stroke-cycle-power"));
    EXPECT_EQ(rows[3].text, i18n::messages::tr("stroke-cycle-compression"));
    EXPECT_EQ(rows[0].color, (util::Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(rows[1].color, (util::Rgba8{165, 112, 42, 255}));
    EXPECT_EQ(rows[2].color, (util::Rgba8{0, 255, 0, 255}));
    EXPECT_EQ(rows[3].color, (util::Rgba8{255, 255, 0, 255}));
    // A colour set on the overlay replaces the default of its own row only; the exhaust row next
    // to it keeps its brown.
    o.color_intake = util::Rgba8{0, 0, 255, 255};
    rows = stroke_cycle_legend_rows(o);
    EXPECT_EQ(rows[2].color, (util::Rgba8{0, 0, 255, 255}));
    EXPECT_EQ(rows[1].color, (util::Rgba8{165, 112, 42, 255}));

    i18n::messages::set_locale("es");
    EXPECT_EQ(stroke_cycle_legend_rows(o)[0].text, i18n::messages::tr("stroke-cycle-power"));
    // The locale outlives this test, so it is put back for whatever runs next in the process.
    i18n::messages::set_locale("en");
}

TEST(StrokeCycleLegend, ShowsTheStripOnlyWithAnOverlay) {
    ImGuiContext* ctx = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(800, 600);
    io.IniFilename = nullptr;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // No renderer backend is attached here, so the font atlas is built by hand before NewFrame
    // needs it.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    ImGui::NewFrame();

    int calls = 0;
    bool toolbar_used = false;
    const OverlayColourStrip strip = [&](std::span<const LegendRow> rows, auto& overlay, bool& used, bool inside) {
        ++calls;
        EXPECT_EQ(rows.size(), 4u);
        EXPECT_FALSE(inside);
        // The strip edits the overlay in place; the drawing state must show this colour after the
        // call.
        overlay->color_power = util::Rgba8{1, 2, 3, 255};
        used = true;
    };
    elements::DrawingState d = elements::DrawingState::empty();
    EXPECT_FALSE(stroke_cycle_legend(d, 1, toolbar_used, {}, strip));
    EXPECT_EQ(calls, 0);

    d.pressure_waveform = overlay_at(200, 270);
    d.pressure_waveform->label_inside_drawing = false;
    io.MousePos = ImVec2(700, 500);  // away from the legend
    EXPECT_FALSE(stroke_cycle_legend(d, 1, toolbar_used, {}, strip));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(toolbar_used);
    EXPECT_EQ(d.pressure_waveform->color_power, (util::Rgba8{1, 2, 3, 255}));

    ImGui::EndFrame();
    ImGui::DestroyContext(ctx);
}

}  // namespace
}  // namespace app
