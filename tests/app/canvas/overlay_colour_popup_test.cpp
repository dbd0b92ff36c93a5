#include "app/canvas/overlay_colour_popup.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "settings/settings_file.hpp"
#include "settings/store.hpp"
#include "support/deadline.hpp"
#include "support/env_guard.hpp"
#include "support/headless_imgui.hpp"
#include "support/temp_dir.hpp"
#include "ui/templates/results.hpp"

namespace app {
namespace {

using elements::PressureWaveformOverlays;
using util::Rgba8;

class OverlayColours : public ::testing::Test {
protected:
    void SetUp() override {
        env.set("XDG_CONFIG_HOME", dir.path().string());
        settings::store().replace(settings::Settings::defaults());
        PressureWaveformOverlays o;
        o.n_cylinders = 4;
        o.w = 600;
        o.h = 160;
        overlay = o;
    }
    void TearDown() override { settings::store().replace(settings::Settings::defaults()); }

    // The overlay the cylinders dialog inserts next.
    PressureWaveformOverlays next_overlay() {
        ui::CylindersDialog dialog;
        ui::cylinders_dialog::open(dialog);
        ui::cylinders_dialog::confirm(dialog);
        auto drawing = elements::DrawingState::empty();
        interaction::UndoHistory history;
        (void)ui::take_cylinders_result(dialog, drawing, history, {{0, 0}, {1000, 700}});
        return *drawing.pressure_waveform;
    }
    std::filesystem::path settings_file() const { return dir / "Quorvalen/config/settings.json"; }
    // What a restart would read back, once the background save has written the file.
    settings::Settings saved() {
        for (const test_support::Deadline patience; !patience.passed() && !std::filesystem::exists(settings_file());) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        auto file = settings::read_settings_file(settings_file());
        EXPECT_TRUE(file) << file.error();
        return file ? *file : settings::Settings::defaults();
    }

    test_support::TempDir dir;
    test_support::EnvGuard env;
    std::optional<PressureWaveformOverlays> overlay;
};

TEST_F(OverlayColours, PickedColourRecoloursThisOverlayAndTheNextOnes) {
    const Rgba8 blue{0, 0, 255, 255};
    apply_stroke_colour(overlay, StrokeEntry::Power, blue);
    EXPECT_EQ(overlay->color_power, blue);
    EXPECT_FALSE(overlay->color_exhaust || overlay->color_intake || overlay->color_compression);

    const auto next = next_overlay();
    EXPECT_EQ(next.color_power, blue);
    EXPECT_FALSE(next.color_exhaust || next.color_intake || next.color_compression);

    apply_stroke_colour(overlay, StrokeEntry::Compression, Rgba8{1, 1, 1, 255});
    EXPECT_EQ(overlay->color_power, blue);  // the earlier pick stays
    EXPECT_EQ(settings::get().pw_color_power, blue);
    EXPECT_EQ(settings::get().pw_color_compression, (Rgba8{1, 1, 1, 255}));
    EXPECT_FALSE(std::filesystem::exists(settings_file())) << "saving is the strip's, once the change ends";
}

TEST_F(OverlayColours, LegendInsideOnlyForThisOverlay) {
    apply_legend_inside(overlay, false);
    EXPECT_FALSE(overlay->label_inside_drawing);
    EXPECT_TRUE(next_overlay().label_inside_drawing);
}

TEST_F(OverlayColours, RestoreDefaultsClearsBothPlaces) {
    apply_stroke_colour(overlay, StrokeEntry::Intake, Rgba8{0, 0, 255, 255});
    apply_stroke_colour(overlay, StrokeEntry::Exhaust, Rgba8{9, 9, 9, 255});
    apply_legend_inside(overlay, false);
    restore_overlay_defaults(overlay);
    EXPECT_FALSE(overlay->color_power || overlay->color_exhaust || overlay->color_intake || overlay->color_compression);
    EXPECT_TRUE(overlay->label_inside_drawing);
    const auto next = next_overlay();
    EXPECT_FALSE(next.color_intake || next.color_exhaust);
    EXPECT_FALSE(settings::get().pw_color_intake || settings::get().pw_color_exhaust);

    // Without an overlay the settings are still restored.
    apply_stroke_colour(overlay, StrokeEntry::Power, Rgba8{1, 2, 3, 4});
    std::optional<PressureWaveformOverlays> none;
    restore_overlay_defaults(none);
    EXPECT_FALSE(settings::get().pw_color_power);
}

// The strip as the legend shows it, in an ImGui context without a renderer, over an overlay at
// (200, 270).
class ColourStripInLegend : public OverlayColours {
protected:
    void SetUp() override {
        OverlayColours::SetUp();
        drawing.pressure_waveform = overlay;
        drawing.pressure_waveform->x = 200;
        drawing.pressure_waveform->y = 270;
    }
    // One frame with the pointer at `mouse`; whether the pointer is over the legend.
    bool frame(ImVec2 mouse, bool down) {
        test_support::HeadlessImGui::mouse(mouse, down);
        bool over = false;
        gui.frame([&] {
            const OverlayColourStrip strip = [&](std::span<const LegendRow> rows, auto& o, bool& used, bool inside) {
                strip_origin = ImGui::GetCursorScreenPos();
                first_label = fmt::format("{}:", rows[0].text);
                overlay_colour_popup(rows, o, used, inside);
                last_item_min = ImGui::GetItemRectMin();
                last_item_max = ImGui::GetItemRectMax();
            };
            over = stroke_cycle_legend(drawing, 1, used, {}, strip);
        });
        return over;
    }
    // A click: pressed in one frame, released in the next.
    void click(ImVec2 at) {
        frame(at, true);
        frame(at, false);
    }
    // The centre of the first row's colour button: after its label, one frame high.
    ImVec2 first_colour_button() const {
        const ImGuiStyle& style = ImGui::GetStyle();
        const float label = ImGui::CalcTextSize(first_label.c_str()).x;
        const float side = ImGui::GetFrameHeight();
        return {strip_origin.x + label + style.ItemSpacing.x + side / 2, strip_origin.y + side / 2};
    }

    test_support::HeadlessImGui gui{{1280, 800}};
    elements::DrawingState drawing = elements::DrawingState::empty();
    bool used = false;
    ImVec2 strip_origin, last_item_min, last_item_max;
    std::string first_label;
};

// Its last control, restore defaults, resets the overlay, reports the change and saves.
TEST_F(ColourStripInLegend, RestoreButtonInTheLegend) {
    drawing.pressure_waveform->color_exhaust = Rgba8{5, 5, 5, 255};
    drawing.pressure_waveform->label_inside_drawing = false;
    settings::update([](settings::Settings& s) { s.pw_color_exhaust = Rgba8{5, 5, 5, 255}; });

    frame(ImVec2(5, 5), false);  // an auto-sized window shows from its second frame
    EXPECT_FALSE(frame(ImVec2(5, 5), false));
    EXPECT_FALSE(used);
    EXPECT_GE(last_item_min.y, 226.0f);  // the legend stands 44 points above the overlay
    const ImVec2 centre((last_item_min.x + last_item_max.x) / 2, (last_item_min.y + last_item_max.y) / 2);
    EXPECT_TRUE(frame(centre, false));
    click(centre);
    EXPECT_TRUE(used);
    EXPECT_FALSE(drawing.pressure_waveform->color_exhaust);
    EXPECT_TRUE(drawing.pressure_waveform->label_inside_drawing);
    EXPECT_FALSE(saved().pw_color_exhaust);
}

// A drag through the picker recolours the overlay in every frame but writes the file once, off
// the UI thread, when the pointer is let go; the file holds the last colour.
TEST_F(ColourStripInLegend, DragThroughThePickerSavesOnceWithTheLastColour) {
    frame(ImVec2(5, 5), false);
    frame(ImVec2(5, 5), false);
    const ImVec2 button = first_colour_button();
    click(button);
    for (int i = 0; i < 2; ++i) frame(button, false);  // the picker appears and takes its size
    ASSERT_FALSE(ImGui::GetCurrentContext()->OpenPopupStack.empty()) << "the picker did not open";
    const ImGuiWindow* picker = ImGui::GetCurrentContext()->OpenPopupStack.back().Window;
    ASSERT_NE(picker, nullptr);
    const ImVec2 square = picker->DC.CursorStartPos;  // the saturation/value square's corner

    std::vector<Rgba8> seen;
    for (const ImVec2 step : {ImVec2(20, 20), ImVec2(60, 30), ImVec2(90, 80), ImVec2(40, 120), ImVec2(120, 50)}) {
        frame(ImVec2(square.x + step.x, square.y + step.y), true);
        ASSERT_TRUE(drawing.pressure_waveform->color_power);
        seen.push_back(*drawing.pressure_waveform->color_power);
        EXPECT_EQ(settings::get().pw_color_power, seen.back()) << "the settings follow the drag in memory";
    }
    EXPECT_NE(seen.front(), seen.back());
    EXPECT_TRUE(used);
    // Held still: whatever a save started during the drag would have written by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    frame(ImVec2(square.x + 120, square.y + 50), true);
    EXPECT_FALSE(std::filesystem::exists(settings_file())) << "no save while the picker is held";

    frame(ImVec2(square.x + 120, square.y + 50), false);
    EXPECT_EQ(drawing.pressure_waveform->color_power, seen.back());
    EXPECT_EQ(saved().pw_color_power, seen.back());
}

}  // namespace
}  // namespace app
