// The toolbar's requests carried out after the row: the fixed order, what each does to the
// canvas, leaving a selection first, and leaving the active tool.

#include <array>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "i18n/messages.hpp"
#include "settings/store.hpp"
#include "ui/fake_host.hpp"
#include "ui/toolbar/actions.hpp"

namespace ui::toolbar {
namespace {

using interaction::ActiveTool;
using interaction::MarkerKind;
using interaction::MarkerRef;

// Fixture in which the canvas is part of the host: execute_actions gets the host, and the tests
// read the outcome from its canvas state and from its log of requests. State carries over between
// calls within a test, so several tests set the active tool back to None before the next request.
class ToolbarActionsTest : public ::testing::Test {
protected:
    void SetUp() override { i18n::messages::set_locale("en"); }

    // A box in the middle of being edited. Flags and cursor are all set away from their resting
    // values, so a test can see that leaving the box resets them.
    elements::TextBox box(std::string text) {
        elements::TextBox b;
        b.text = std::move(text);
        b.editing = true;
        b.highlighted = true;
        b.cursor = 2;
        return b;
    }

    qrv_test::FakeHost host;
    // Bound to a member of host, and members are initialised in the order they are declared, so
    // host must stay above it.
    interaction::CanvasState& c = host.canvas_state;
};

// Every flag at once: the requests run in the fixed order, the drawing changes run between them
// in that order, and the clear comes last.
TEST_F(ToolbarActionsTest, AllRequestsRunInTheirFixedOrder) {
    // The spaces and the tab around the text are gone in the request for the case browser, which
    // shows ABC1D23/uuid-1.
    host.case_ref = OpenCaseRef{"  ABC1D23 \t", "uuid-1"};
    // Without a first tooth the intermediate reluctor marker would be refused and its count would
    // stay 0.
    c.drawing_state.reluctor_wheel_first_tooth = elements::ReluctorWheelMarker{};
    // What the drawing held when each request reached the host.
    std::map<std::string, std::array<size_t, 4>> seen;
    // Runs at the moment a request reaches the host. The counts taken then show which insertions
    // had already happened, an order the log alone cannot give because insertions into the drawing
    // are not logged.
    host.on_request = [&](const std::string& what) {
        const auto& d = c.drawing_state;
        seen[what] = {d.intermediate_vertical_markers.size(), d.intermediate_reluctor_wheel_markers.size(),
                      d.arrows.size(), d.text_boxes.size()};
    };
    ToolbarActions a;
    // The order of this list does not matter, since all listed flags are set before anything runs.
    // A new flag has to be added here by hand for the test to cover it.
    bool* flags[] = {&a.insert_default_vertical_markers, &a.insert_vertical_marker,
                     &a.insert_default_horizontal_markers, &a.insert_horizontal_marker,
                     &a.insert_primary_reluctor_wheel_marker, &a.insert_intermediate_reluctor_wheel_marker,
                     &a.undo, &a.redo, &a.remove_element, &a.save_screen, &a.save_case, &a.open_case,
                     &a.view_diagnostics, &a.new_case, &a.insert_arrow, &a.insert_text, &a.insert_circle,
                     &a.open_settings, &a.pressure_waveform_overlays, &a.engine_animation, &a.waves_animation,
                     &a.about, &a.clear, &a.record};
    for (bool* f : flags) *f = true;
    execute_actions(host, a);

    const std::vector<std::string> expected = {
        "engine_config", "reluctor_wheel", "save_screen", "save_case", "case_browser",
        "case_browser_on:ABC1D23/uuid-1", "new_case", "record", "settings", "cylinders", "engine_animation",
        "waves_animation", "about"};
    EXPECT_EQ(host.log, expected);
    using Counts = std::array<size_t, 4>;  // vertical markers, reluctor markers, arrows, texts
    // Read from one line to the next: the vertical marker goes in after engine_config, the
    // reluctor marker after reluctor_wheel, and the arrow and the text between record and
    // settings.
    EXPECT_EQ(seen["engine_config"], (Counts{0, 0, 0, 0}));
    EXPECT_EQ(seen["reluctor_wheel"], (Counts{1, 0, 0, 0}));
    EXPECT_EQ(seen["save_screen"], (Counts{1, 1, 0, 0}));
    EXPECT_EQ(seen["record"], (Counts{1, 1, 0, 0}));
    EXPECT_EQ(seen["settings"], (Counts{1, 1, 1, 1}));
    EXPECT_EQ(seen["about"], (Counts{1, 1, 1, 1}));

    // The clear ran last: the drawing is empty and its undo snapshot holds everything inserted
    // before it (the undo and redo in between cancel out).
    EXPECT_EQ(c.drawing_state, elements::DrawingState::empty());
    EXPECT_EQ(c.active_tool, ActiveTool::None);
    EXPECT_EQ(c.status_hint, i18n::messages::tr("tip-buttons"));
    c.undo();
    const auto& d = c.drawing_state;
    EXPECT_EQ(d.intermediate_vertical_markers.size(), 1u);
    EXPECT_EQ(d.intermediate_horizontal_markers.size(), 1u);
    EXPECT_TRUE(d.horizontal_marker_zero_oscilloscope);
    EXPECT_EQ(d.intermediate_reluctor_wheel_markers.size(), 1u);
    EXPECT_EQ(d.arrows.size(), 1u);
    EXPECT_EQ(d.text_boxes.size(), 1u);
}

TEST_F(ToolbarActionsTest, UndoRunsBeforeRedo) {
    // The snapshot is pushed before the change, so undo leads back to the old offset and redo to
    // 7. In the other order redo would find nothing, and the undo after it would leave the old
    // offset with a redo still open.
    c.push_undo();
    c.drawing_state.degree_offset_360 = 7;  // the change that undo takes back and redo restores
    ToolbarActions a;
    a.undo = true;
    a.redo = true;
    execute_actions(host, a);
    EXPECT_EQ(c.drawing_state.degree_offset_360, 7);
    EXPECT_TRUE(c.can_undo());
    EXPECT_FALSE(c.can_redo());
}

TEST_F(ToolbarActionsTest, MarkersStartTheirPlacement) {
    ToolbarActions a;
    a.insert_vertical_marker = true;
    execute_actions(host, a);
    ASSERT_EQ(c.drawing_state.intermediate_vertical_markers.size(), 1u);
    const elements::Marker& m = c.drawing_state.intermediate_vertical_markers[0];
    EXPECT_EQ(m.coordinate, 400);
    EXPECT_EQ(m.orientation, elements::Orientation::Vertical);
    EXPECT_TRUE(m.highlighted);
    EXPECT_FALSE(m.dashed);
    EXPECT_EQ(c.canvas_input.active_marker, (MarkerRef{MarkerKind::IntermediateVertical, 0}));
    EXPECT_EQ(c.active_tool, ActiveTool::PlaceMarker);
    EXPECT_EQ(c.status_hint, i18n::messages::tr("click-to-fix-marker"));
    EXPECT_TRUE(c.can_undo());

    c.active_tool = ActiveTool::None;
    ToolbarActions h;
    h.insert_default_horizontal_markers = true;
    execute_actions(host, h);
    // Both lines are added by one request, but only the zero line is highlighted and active, so
    // that is the one being placed.
    EXPECT_EQ(c.drawing_state.horizontal_marker_zero_oscilloscope->coordinate, 300);
    EXPECT_TRUE(c.drawing_state.horizontal_marker_zero_oscilloscope->highlighted);
    EXPECT_EQ(c.drawing_state.horizontal_marker_atmospheric_pressure->coordinate, 100);
    EXPECT_FALSE(c.drawing_state.horizontal_marker_atmospheric_pressure->highlighted);
    EXPECT_EQ(c.canvas_input.active_marker.kind, MarkerKind::HorizontalZero);
}

TEST_F(ToolbarActionsTest, IntermediateReluctorMarkerNeedsTheFirstTooth) {
    // A selection is set up so that the refused request has something to leave.
    c.active_tool = ActiveTool::ArrowSelected;
    c.canvas_input.selected_arrow = 0;
    ToolbarActions a;
    a.insert_intermediate_reluctor_wheel_marker = true;
    execute_actions(host, a);
    // No snapshot, no marker, no tool; the selection is still let go.
    EXPECT_FALSE(c.can_undo());
    EXPECT_TRUE(c.drawing_state.intermediate_reluctor_wheel_markers.empty());
    EXPECT_EQ(c.active_tool, ActiveTool::None);
    EXPECT_FALSE(c.canvas_input.selected_arrow);

    c.drawing_state.reluctor_wheel_first_tooth = elements::ReluctorWheelMarker{};
    c.drawing_state.intermediate_reluctor_wheel_markers.resize(2);
    // The same object works again because its flag is still set after the first run. With two
    // markers present the new one gets index 2, hence 2 + 2 = 4 below.
    execute_actions(host, a);
    ASSERT_EQ(c.drawing_state.intermediate_reluctor_wheel_markers.size(), 3u);
    EXPECT_EQ(c.drawing_state.intermediate_reluctor_wheel_markers[2].x, 450);
    EXPECT_EQ(c.canvas_input.reluctor_marker, 4u);  // 2 + index
    EXPECT_EQ(c.active_tool, ActiveTool::PlaceReluctorMarker);
}

TEST_F(ToolbarActionsTest, NewArrowAndTextStartAtFixedPlaces) {
    // The sizes come from the canvas input while the places are fixed, so 9 and 21 must turn up in
    // the new elements.
    c.canvas_input.arrow_size = 9;
    c.canvas_input.text_size = 21;
    ToolbarActions a;
    a.insert_arrow = true;
    execute_actions(host, a);
    const elements::Arrow& arrow = c.drawing_state.arrows.at(0);
    EXPECT_EQ((std::array{arrow.x1, arrow.y1, arrow.x2, arrow.y2}), (std::array{400, 300, 450, 250}));
    EXPECT_EQ(arrow.size, 9);
    EXPECT_EQ(arrow.color, settings::get().default_arrow_color);
    EXPECT_EQ(c.canvas_input.selected_arrow, 0u);
    EXPECT_EQ(c.active_tool, ActiveTool::PlaceArrow);

    c.active_tool = ActiveTool::None;
    ToolbarActions t;
    t.insert_text = true;
    execute_actions(host, t);
    const elements::TextBox& b = c.drawing_state.text_boxes.at(0);
    EXPECT_EQ(b.text, "Text");
    // The cursor stands behind the last of the four letters, so typing goes on at the end.
    EXPECT_EQ(b.cursor, 4u);
    EXPECT_TRUE(b.editing);
    EXPECT_EQ(b.font_size, 21);
    EXPECT_EQ(b.line_width, 200);
    EXPECT_EQ((std::array{b.x, b.y}), (std::array{400, 300}));
    EXPECT_EQ(b.font_family, elements::FontFamily::LiberationSans);
    EXPECT_EQ(c.canvas_input.selected_text_box, 0u);
    EXPECT_EQ(c.active_tool, ActiveTool::PlaceTextBox);
    EXPECT_EQ(c.status_hint, i18n::messages::tr("edit-text"));
}

TEST_F(ToolbarActionsTest, CaseBrowserKeepsTheSelectionInsertLeavesIt) {
    c.drawing_state.arrows.resize(1);
    c.active_tool = ActiveTool::ArrowSelected;
    c.canvas_input.selected_arrow = 0;
    ToolbarActions open;
    open.open_case = true;
    open.new_case = true;
    open.record = true;
    open.view_diagnostics = true;  // no case open: nothing
    execute_actions(host, open);
    EXPECT_EQ(c.active_tool, ActiveTool::ArrowSelected);
    EXPECT_EQ(c.canvas_input.selected_arrow, 0u);
    EXPECT_EQ(host.log, (std::vector<std::string>{"case_browser", "new_case", "record"}));

    ToolbarActions text;
    text.insert_text = true;
    execute_actions(host, text);
    EXPECT_FALSE(c.canvas_input.selected_arrow);
    EXPECT_EQ(c.drawing_state.text_boxes.size(), 1u);
    // Leaving the selection sets the tool to None, so it has to happen before the insertion;
    // afterwards it would wipe out PlaceTextBox.
    EXPECT_EQ(c.active_tool, ActiveTool::PlaceTextBox);
}

TEST_F(ToolbarActionsTest, ClearCanBeUndone) {
    c.drawing_state.arrows.resize(2);
    c.drawing_state.degree_offset_360 = 12;
    // A copy taken beforehand, because the clear changes this same state.
    const elements::DrawingState before = c.drawing_state.clone();
    ToolbarActions a;
    a.clear = true;
    execute_actions(host, a);
    EXPECT_EQ(c.drawing_state, elements::DrawingState::empty());
    ToolbarActions u;
    u.undo = true;
    execute_actions(host, u);
    EXPECT_EQ(c.drawing_state, before);
}

TEST_F(ToolbarActionsTest, ResetToolLeavesEachSelection) {
    // The order matters: once the empty box is removed, the kept one moves from index 1 to 0,
    // which is why 0 is selected again below.
    c.drawing_state.text_boxes = {box(""), box("keep")};

    // Editing an empty box: it goes.
    c.active_tool = ActiveTool::EditText;
    c.select_text_box(0);
    c.status_hint = "hint";
    // Read after select_text_box, so that only the step made by reset_tool is counted.
    const uint32_t generation = c.canvas_input.selection_generation;
    reset_tool(c);
    ASSERT_EQ(c.drawing_state.text_boxes.size(), 1u);
    EXPECT_EQ(c.drawing_state.text_boxes[0].text, "keep");
    EXPECT_EQ(c.active_tool, ActiveTool::None);
    EXPECT_FALSE(c.canvas_input.selected_text_box);
    EXPECT_TRUE(c.status_hint.empty());
    EXPECT_EQ(c.canvas_input.selection_generation, generation + 1);

    // Editing a box with text: it stays, no longer edited.
    c.active_tool = ActiveTool::EditText;
    c.select_text_box(0);
    reset_tool(c);
    const elements::TextBox& kept = c.drawing_state.text_boxes.at(0);
    EXPECT_FALSE(kept.editing);
    EXPECT_FALSE(kept.highlighted);
    EXPECT_EQ(kept.cursor, 0u);

    // A stale index is ignored.
    c.active_tool = ActiveTool::EditText;
    // Only one box is left, so index 5 must be checked before the list is accessed.
    c.select_text_box(5);
    reset_tool(c);
    EXPECT_EQ(c.drawing_state.text_boxes.size(), 1u);

    c.active_tool = ActiveTool::CircleSelected;
    // There is no circle at all; leaving the selection only clears the index.
    c.canvas_input.selected_circle = 3;
    reset_tool(c);
    EXPECT_FALSE(c.canvas_input.selected_circle);
}

TEST_F(ToolbarActionsTest, RemoveSaveScreenAndCircleSetTheirToolAndHint) {
    ToolbarActions a;
    a.remove_element = true;
    execute_actions(host, a);
    EXPECT_EQ(c.active_tool, ActiveTool::RemoveElement);
    EXPECT_EQ(c.status_hint, i18n::messages::tr("click-the-element-to-remove"));

    c.active_tool = ActiveTool::None;
    ToolbarActions s;
    s.save_screen = true;
    execute_actions(host, s);
    EXPECT_EQ(c.status_hint, i18n::messages::tr("save-screen"));

    ToolbarActions circle;
    circle.insert_circle = true;
    execute_actions(host, circle);
    EXPECT_EQ(c.active_tool, ActiveTool::InsertCircle);
    // The request only arms the tool. Unlike an arrow or a text, no circle is in the drawing yet.
    EXPECT_TRUE(c.drawing_state.circles.empty());
}

}  // namespace
}  // namespace ui::toolbar
