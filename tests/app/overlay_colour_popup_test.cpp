/*
 * Follows a colour choice to the places it can reach: the overlay at hand, the next overlay the
 * cylinders dialog inserts, and the settings file. The fixture points the configuration folder at
 * a temporary directory and resets the shared settings store around each test. Most tests call the
 * apply and restore functions directly. The last one draws the legend in real ImGui frames and
 * clicks the restore button with a synthetic mouse.
 */
#include "app/overlay_colour_popup.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "settings/settings_file.hpp"
#include "settings/store.hpp"
#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"
#include "ui/template_results.hpp"

namespace app {
namespace {

using elements::PressureWaveformOverlays;
using util::Rgba8;

class OverlayColours : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before the first use of the store, so that the settings file ends up in the
        // temporary directory, where saved() looks for it.
        env.set("XDG_CONFIG_HOME", dir.path().string());
        settings::store().replace(settings::Settings::defaults());
        PressureWaveformOverlays o;
        o.n_cylinders = 4;
        o.w = 600;
        o.h = 160;
        overlay = o;
    }
    // The store outlives the fixture, so colours left in it would leak into the next test. This
    // runs before the members are destroyed, while the temporary directory still exists.
    void TearDown() override { settings::store().replace(settings::Settings::defaults()); }

    // The overlay the cylinders dialog inserts next.
    PressureWaveformOverlays next_overlay() {
        // Runs the dialog's own steps in order: open, confirm, then take the result into an empty
        // drawing. The new overlay therefore gets its colours from the settings and not from the
        // fixture's overlay.
        ui::CylindersDialog dialog;
        ui::cylinders_dialog::open(dialog);
        ui::cylinders_dialog::confirm(dialog);
        auto drawing = elements::DrawingState::empty();
        interaction::UndoHistory history;
        (void)ui::take_cylinders_result(dialog, drawing, history, {{0, 0}, {1000, 700}});
        return *drawing.pressure_waveform;
    }
    // What a restart would read back.
    settings::Settings saved() { return *settings::read_settings_file(dir / "Quorvalen/config/settings.json"); }

    // Declared before env and so destroyed after it: the directory outlasts the guard whose
    // variable points into it.
    test_support::TempDir dir;
    test_support::EnvGuard env;
    std::optional<PressureWaveformOverlays> overlay;
};

TEST_F(OverlayColours, PickedColourRecoloursThisOverlayAndTheNextOnes) {
    const Rgba8 blue{0, 0, 255, 255};
    apply_stroke_colour(overlay, StrokeEntry::Power, blue);
    EXPECT_EQ(overlay->color_power, blue);
    // Colours not picked stay empty instead of being filled with a default, so an empty value
    // keeps meaning "no choice made".
    EXPECT_FALSE(overlay->color_exhaust || overlay->color_intake || overlay->color_compression);

    const auto next = next_overlay();
    EXPECT_EQ(next.color_power, blue);
    EXPECT_FALSE(next.color_exhaust || next.color_intake || next.color_compression);

    // Read from disk, not from the store, so a pick that stayed in memory would fail here.
    const auto file = saved();
    EXPECT_EQ(file.pw_color_power, blue);
    EXPECT_FALSE(file.pw_color_exhaust || file.pw_color_intake || file.pw_color_compression);

    apply_stroke_colour(overlay, StrokeEntry::Compression, Rgba8{1, 1, 1, 255});
    EXPECT_EQ(overlay->color_power, blue);  // the earlier pick stays
    EXPECT_EQ(saved().pw_color_compression, (Rgba8{1, 1, 1, 255}));
}

TEST_F(OverlayColours, LegendInsideOnlyForThisOverlay) {
    apply_legend_inside(overlay, false);
    EXPECT_FALSE(overlay->label_inside_drawing);
    // The legend position is not carried over as the colours are: the next overlay starts with its
    // legend inside again.
    EXPECT_TRUE(next_overlay().label_inside_drawing);
}

TEST_F(OverlayColours, RestoreDefaultsClearsBothPlaces) {
    // Two different strokes are coloured, so a restore that cleared only one of them would fail.
    apply_stroke_colour(overlay, StrokeEntry::Intake, Rgba8{0, 0, 255, 255});
    apply_stroke_colour(overlay, StrokeEntry::Exhaust, Rgba8{9, 9, 9, 255});
    apply_legend_inside(overlay, false);
    restore_overlay_defaults(overlay);
    EXPECT_FALSE(overlay->color_power || overlay->color_exhaust || overlay->color_intake || overlay->color_compression);
    EXPECT_TRUE(overlay->label_inside_drawing);
    const auto next = next_overlay();
    EXPECT_FALSE(next.color_intake || next.color_exhaust);
    EXPECT_FALSE(saved().pw_color_intake || saved().pw_color_exhaust);

    // Without an overlay the settings are still restored.
    apply_stroke_colour(overlay, StrokeEntry::Power, Rgba8{1, 2, 3, 4});
    // The power colour just applied is still in the settings. A restore that returned early for an
    // empty overlay would leave it there.
    std::optional<PressureWaveformOverlays> none;
    restore_overlay_defaults(none);
    EXPECT_FALSE(settings::get().pw_color_power);
}

// The strip as the legend shows it: a click on its last control, restore defaults, resets the
// overlay and reports the change.
TEST_F(OverlayColours, RestoreButtonInTheLegend) {
    ImGuiContext* ctx = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1280, 800);
    io.DeltaTime = 1.0f / 60.0f;
    // Without a file name ImGui neither loads nor writes its layout file, so an earlier run cannot
    // move the windows.
    io.IniFilename = nullptr;
    io.Fonts->AddFontDefault();
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // Called for its side effect: it builds the font atlas, which has to exist before the first
    // frame here. The pixels themselves are not used.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);

    auto drawing = elements::DrawingState::empty();
    drawing.pressure_waveform = overlay;
    drawing.pressure_waveform->x = 200;
    // With the legend 44 points higher, its top is at 270 - 44 = 226, the bound checked for the
    // button below.
    drawing.pressure_waveform->y = 270;
    drawing.pressure_waveform->color_exhaust = Rgba8{5, 5, 5, 255};
    drawing.pressure_waveform->label_inside_drawing = false;
    // The colour is put in the settings as well as on the overlay, so the click has both places to
    // clear.
    settings::update([](settings::Settings& s) { s.pw_color_exhaust = Rgba8{5, 5, 5, 255}; });

    ImVec2 button_min, button_max;
    // The item rectangle belongs to the control submitted last, which is the restore button, so it
    // has to be read straight after the strip is drawn.
    const OverlayColourStrip strip = [&](std::span<const LegendRow> rows, auto& o, bool& used, bool inside) {
        overlay_colour_popup(rows, o, used, inside);
        button_min = ImGui::GetItemRectMin();
        button_max = ImGui::GetItemRectMax();
    };
    bool used = false;
    // Mouse state is set before NewFrame, because that call turns changes of state into hovers and
    // clicks. The result tells whether the pointer was over the legend.
    auto frame = [&](ImVec2 mouse, bool down) {
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        const bool over = stroke_cycle_legend(drawing, 1, used, {}, strip);
        ImGui::Render();
        return over;
    };

    frame(ImVec2(5, 5), false);  // an auto-sized window shows from its second frame
    EXPECT_FALSE(frame(ImVec2(5, 5), false));
    EXPECT_FALSE(used);
    EXPECT_GE(button_min.y, 226.0f);  // the legend stands 44 points above the overlay
    const ImVec2 centre((button_min.x + button_max.x) / 2, (button_min.y + button_max.y) / 2);
    EXPECT_TRUE(frame(centre, false));
    // The button acts on release, so one click takes two frames: down over the button, then up at
    // the same point.
    frame(centre, true);
    frame(centre, false);
    EXPECT_TRUE(used);
    EXPECT_FALSE(drawing.pressure_waveform->color_exhaust);
    EXPECT_TRUE(drawing.pressure_waveform->label_inside_drawing);
    EXPECT_FALSE(saved().pw_color_exhaust);

    ImGui::DestroyContext(ctx);
}

}  // namespace
}  // namespace app
