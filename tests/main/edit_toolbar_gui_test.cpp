// The floating edit toolbar of a selected circle through the program's real window on a private
// X server. The circle lies at the canvas's top edge, so its toolbar reaches over the top panels,
// and a template marker runs under its swatches. Its controls take real pointer clicks and no
// such click reaches the canvas: the circle stays selected and the marker where it was, also
// while the width field takes typed text and while the colour picker is open.

#include "support/browser_world.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <optional>
#include <string_view>

#include "support/drawing_builders.hpp"

namespace {

using test_support::BrowserWorld;

constexpr util::Rgba8 kCircleColour{10, 20, 30, 255};  // no preset: only the picker button shows it
constexpr util::Rgba8 kRed{255, 0, 0, 255};
constexpr util::Rgba8 kYellow{255, 255, 0, 255};

class EditToolbarClicks : public BrowserWorld {};

// The circle's toolbar area in this frame, once it shows.
ImGuiWindow* circle_toolbar() {
    for (ImGuiWindow* w : GImGui->Windows) {
        if (w->Active && !w->Hidden && std::string_view(w->Name).starts_with("##circle_edit_toolbar")) return w;
    }
    return nullptr;
}

// Where a control filled with `colour` was drawn in the window (the bounds of its vertices).
std::optional<ImRect> filled_with(const ImGuiWindow& w, util::Rgba8 colour) {
    const ImU32 col = IM_COL32(colour.r, colour.g, colour.b, colour.a);
    std::optional<ImRect> r;
    for (const ImDrawVert& v : w.DrawList->VtxBuffer) {
        if (v.col != col) continue;
        if (!r) r = ImRect(v.pos, v.pos);
        r->Add(v.pos);
    }
    return r;
}

bool circle_selected(const app::App& a) {
    return a.canvas.active_tool == interaction::ActiveTool::CircleSelected && a.canvas.canvas_input.selected_circle == 0u;
}

TEST_F(EditToolbarClicks, ASwatchOverATemplateMarkerTakesTheClickAndTheCanvasNever) {
    struct Seen {
        ImRect red, yellow, picker;
        int32_t marker_x = 0;
    };
    auto seen = std::make_shared<Seen>();
    std::vector<Step> steps;
    // The pointer rests on the canvas, where an earlier test may not have left it.
    steps.push_back([](app::App&, app::FrameContext& f) {
        test_support::move_to(f.window(), {640.0f, 600.0f});
        return true;
    });
    steps.push_back(settle(3));
    steps.push_back([](app::App& a, app::FrameContext&) {
        elements::Circle c = test_support::circle(300, 10, 260, 160);
        c.color = kCircleColour;
        c.stroke_width = 2.5f;
        a.canvas.drawing_state.circles = {c};
        a.canvas.canvas_input.selected_circle = 0;
        a.canvas.active_tool = interaction::ActiveTool::CircleSelected;
        return true;
    });
    // The toolbar shows; a template marker is laid under its red and yellow swatches.
    steps.push_back([seen](app::App& a, app::FrameContext&) {
        const ImGuiWindow* w = circle_toolbar();
        if (w == nullptr) return false;
        const auto red = filled_with(*w, kRed), yellow = filled_with(*w, kYellow), picker = filled_with(*w, kCircleColour);
        if (!red || !yellow || !picker) return false;
        seen->red = *red, seen->yellow = *yellow, seen->picker = *picker;
        const interaction::PointF at = a.canvas.to_drawing({red->GetCenter().x, red->GetCenter().y});
        seen->marker_x = static_cast<int32_t>(at.x);
        a.canvas.drawing_state.vertical_marker_zero_degrees = test_support::marker(seen->marker_x);
        a.canvas.canvas_input.idle_selection_time = 0.0;
        return true;
    });
    // The swatch took the click: the circle stays selected and the marker beneath stays put.
    const auto canvas_untouched = [seen](app::App& a, app::FrameContext&) {
        EXPECT_TRUE(circle_selected(a)) << "the click reached the canvas";
        EXPECT_EQ(a.canvas.drawing_state.vertical_marker_zero_degrees.value_or(elements::Marker{}).coordinate,
                  seen->marker_x);
        return true;
    };
    const auto click_yellow_and_check = [&steps, seen, canvas_untouched] {
        steps.push_back([seen](app::App&, app::FrameContext& f) {
            test_support::click_at(f.window(), seen->yellow.GetCenter());
            return true;
        });
        steps.push_back(settle(10));
        steps.push_back(canvas_untouched);
    };
    steps.push_back(settle(3));
    steps.push_back([seen](app::App&, app::FrameContext& f) {
        test_support::click_at(f.window(), seen->red.GetCenter());
        return true;
    });
    steps.push_back(until([](app::App& a) { return a.canvas.drawing_state.circles.at(0).color == kRed; },
                          "the red swatch applied"));
    steps.push_back(canvas_untouched);
    // While the width field takes typed text, a swatch still owns its click.
    // Ctrl and a click turn the width field into a text field.
    auto field = std::make_shared<ImRect>();
    steps.push_back([field](app::App&, app::FrameContext& f) {
        const auto at = test_support::drawn_once("2.5", "##circle_edit_toolbar");
        if (!at) return false;
        *field = *at;
        test_support::xdotool(f.window(), {"keydown", "ctrl"});
        return true;
    });
    steps.push_back(settle(3));
    steps.push_back([field](app::App&, app::FrameContext& f) {
        test_support::click_at(f.window(), field->GetCenter());
        return true;
    });
    steps.push_back(settle(3));
    steps.push_back([](app::App&, app::FrameContext& f) {
        test_support::xdotool(f.window(), {"keyup", "ctrl"});
        return true;
    });
    steps.push_back(settle(5));
    steps.push_back([](app::App&, app::FrameContext& f) {
        test_support::type_text(f.window(), "4");
        return true;
    });
    steps.push_back(settle(5));
    click_yellow_and_check();
    // With the colour picker open, a swatch still owns its click.
    steps.push_back([seen](app::App&, app::FrameContext& f) {
        test_support::click_at(f.window(), seen->picker.GetCenter());
        return true;
    });
    steps.push_back(until([](app::App&) { return GImGui->OpenPopupStack.Size > 0; }, "the colour picker open"));
    steps.push_back(settle(3));
    click_yellow_and_check();
    const size_t total = steps.size();
    EXPECT_EQ(run(std::move(steps)), total);
}

}  // namespace
