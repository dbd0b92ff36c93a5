#include "ui/templates/transducer_debug_dialog.hpp"

#include <gtest/gtest.h>

#include "canvas/template_labels.hpp"
#include "i18n/messages.hpp"
#include "ui/headless_imgui.hpp"
#include "ui/settings_sandbox.hpp"
#include "util/transducer.hpp"

namespace ui {
namespace {

using settings::TransducerType;

TEST(TransducerDebugView, DefaultsOfTheSelectedTypeAsShown) {
    struct Case {
        std::optional<TransducerType> selected;
        TransducerDebugView view;
    };
    const Case cases[] = {
        {std::nullopt, {"ZXQ", "210.00", "0.1560"}},  // no transducer shows ZXQ
        {TransducerType::ZXQ, {"ZXQ", "210.00", "0.1560"}},
        {TransducerType::LT58, {"LT58", "380.00", "0.8000"}},
        {TransducerType::HW47, {"HW47", "240.00", "0.1920"}},
        {TransducerType::LT26, {"LT26", "260.00", "0.3400"}},
    };
    for (const auto& c : cases) {
        const auto v = transducer_debug_view(c.selected);
        EXPECT_EQ(v.type_name, c.view.type_name);
        EXPECT_EQ(v.default_zero, c.view.default_zero);
        EXPECT_EQ(v.default_coef, c.view.default_coef);
    }
}

class TransducerWindow : public ::testing::Test {
protected:
    void SetUp() override {
        i18n::messages::set_locale("en");
        transducer::set_override({});
        settings::update([](settings::Settings& s) { s.transducer_type = TransducerType::HW47; });
    }
    void TearDown() override { transducer::set_override({}); }
    void frame(DialogKeys keys = {}) {
        gui.frame([&] { engine_template::show_transducer_debug_dialog(d, keys); });
    }
    void reopen() { open_transducer_debug_dialog(d, settings::get()); }

    ui_testing::SettingsSandbox sandbox;
    ui_testing::HeadlessImGui gui;
    TransducerDebugDialog d;
};

TEST_F(TransducerWindow, OverrideFollowsTheBoxAndOutlivesTheWindow) {
    reopen();
    EXPECT_TRUE(d.open);
    EXPECT_TRUE(d.fit_pending);
    EXPECT_EQ(d.zero_mv, 240.0);
    EXPECT_EQ(d.kpa_per_mv, 0.192);
    EXPECT_FALSE(d.override_enabled);
    frame();
    EXPECT_FALSE(d.fit_pending);
    EXPECT_EQ(transducer::effective_zero_mv(TransducerType::HW47), 240.0);

    // Tick, edit, close: the canvas keeps the edited zero.
    d.override_enabled = true;
    d.zero_mv = 500.0;
    frame({.escape = true});
    EXPECT_FALSE(d.open);
    EXPECT_EQ(transducer::effective_zero_mv(TransducerType::HW47), 500.0);
    EXPECT_EQ(transducer::effective_zero_mv(TransducerType::LT58), 500.0);  // whichever type is selected

    // Reopened ticked: the edited values are shown again.
    reopen();
    EXPECT_EQ(d.zero_mv, 500.0);
    EXPECT_TRUE(d.override_enabled);

    // Unticked: the defaults are in force from that frame; reopened, the defaults are shown.
    d.override_enabled = false;
    frame({.close_requested = true});
    EXPECT_FALSE(d.open);
    EXPECT_EQ(transducer::effective_zero_mv(TransducerType::HW47), 240.0);
    reopen();
    EXPECT_EQ(d.zero_mv, 240.0);
    EXPECT_EQ(d.kpa_per_mv, 0.192);
}

TEST_F(TransducerWindow, ResetKeepsTheBoxTicked) {
    reopen();
    d.override_enabled = true;
    d.zero_mv = 1.0;
    d.kpa_per_mv = 2.0;
    reset_transducer_values(d, TransducerType::LT58);
    EXPECT_TRUE(d.override_enabled);
    EXPECT_EQ(d.zero_mv, 380.0);
    EXPECT_EQ(d.kpa_per_mv, 0.8);
    frame();
    EXPECT_EQ(transducer::current_override(), (transducer::TransducerOverride{true, 380.0, 0.8}));
}

TEST_F(TransducerWindow, NoTransducerOpensWithTheFirstTypesDefaults) {
    settings::update([](settings::Settings& s) { s.transducer_type.reset(); });
    reopen();
    EXPECT_EQ(d.zero_mv, 210.0);
    EXPECT_EQ(d.kpa_per_mv, 0.156);
}

// What the canvas draws from the window's values: the zero-pressure line between the oscilloscope
// zero at y 400 and the atmospheric line at y 200, for 102.3 kPa.
TEST_F(TransducerWindow, CanvasZeroLineFollowsTheOverride) {
    auto drawing = elements::DrawingState::empty();
    const auto horizontal = [](int32_t y) {
        return elements::Marker{.coordinate = y, .orientation = elements::Orientation::Horizontal};
    };
    drawing.horizontal_marker_zero_oscilloscope = horizontal(400);
    drawing.horizontal_marker_atmospheric_pressure = horizontal(200);
    auto s = settings::get();
    s.transducer_type = TransducerType::ZXQ;
    auto zero_line = [&] { return canvas::transducer_zero_marker(drawing, s); };

    // m = 102.3 / 0.156 + 210 = 865.77 mV: 400 - 200 x 210 / 865.77 = 351.49.
    reopen();
    frame();
    ASSERT_TRUE(zero_line());
    EXPECT_EQ(zero_line()->coordinate, 351);
    // The same pressure given in psi.
    s.pressure_unit = settings::PressureUnit::PSI;
    s.atmospheric_pressure = 14.8;
    EXPECT_EQ(zero_line()->coordinate, 351);
    s.pressure_unit = settings::PressureUnit::KPA;
    s.atmospheric_pressure = 102.3;

    // Ticked with zero 500: m = 1155.77, 400 - 200 x 500 / 1155.77 = 313.48; kept after closing.
    d.override_enabled = true;
    d.zero_mv = 500.0;
    d.kpa_per_mv = 0.156;
    frame({.escape = true});
    EXPECT_EQ(zero_line()->coordinate, 313);

    // No transducer: no line, whatever the override holds.
    s.transducer_type.reset();
    EXPECT_FALSE(zero_line());
}

}  // namespace
}  // namespace ui
