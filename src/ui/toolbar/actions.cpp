/*
 * Turns the toolbar's action flags into changes of the canvas state or calls to the host.
 * execute_actions first lets go of a selection where the actions require it, then tests the flags
 * one by one in a fixed order, so several set at once all run. The insert helpers share a pattern:
 * push an undo snapshot, put the element at a fixed starting place, record which one is in hand,
 * switch the tool and set the hint. The canvas input carries on from that state. Dialogs, saving
 * and recording are left to ToolbarHost.
 */
#include "ui/toolbar/actions.hpp"

#include <cstddef>
#include <string>

#include "cases/text_trim.hpp"
#include "elements/markers.hpp"
#include "i18n/messages.hpp"
#include "interaction/element_tools.hpp"
#include "interaction/input_handler.hpp"
#include "settings/store.hpp"
#include "ui/toolbar/layout.hpp"
#include "util/utf8.hpp"

namespace ui::toolbar {

using interaction::ActiveTool;
using interaction::CanvasState;
using interaction::MarkerKind;

namespace {

// Where new markers and annotations start; the canvas then moves them with the pointer.
constexpr int32_t kNewMarkerCoordinate = 400;
constexpr int32_t kNewReluctorMarkerX = 450;

elements::Marker new_marker(int32_t coordinate, elements::Orientation o, bool highlighted) {
    elements::Marker m;
    m.coordinate = coordinate;
    m.degrees = 0;
    m.label_offset = 0;
    m.orientation = o;
    m.dashed = false;
    m.highlighted = highlighted;
    return m;
}

// Only the kind and index are kept, not the marker itself, so the marker must already be in the
// drawing. The index counts within the list of that kind; the single zero line is passed as 0.
void start_marker_placement(CanvasState& c, MarkerKind kind, size_t index) {
    c.canvas_input.active_marker = {kind, static_cast<uint32_t>(index)};
    c.active_tool = ActiveTool::PlaceMarker;
    c.set_hint("click-to-fix-marker");
}

void insert_vertical_marker(CanvasState& c) {
    // Taken before the marker is added, so that undo removes it.
    c.push_undo();
    auto& list = c.drawing_state.intermediate_vertical_markers;
    list.push_back(new_marker(kNewMarkerCoordinate, elements::Orientation::Vertical, true));
    // Read after push_back: with two markers already in the list, the new one gets index 2.
    start_marker_placement(c, MarkerKind::IntermediateVertical, list.size() - 1);
}

void insert_default_horizontal_markers(CanvasState& c) {
    // One snapshot covers both lines, so a single undo reverts the pair.
    c.push_undo();
    auto& d = c.drawing_state;
    // Both lines are single slots in the drawing, so running the command again replaces them
    // instead of adding more.
    d.horizontal_marker_zero_oscilloscope = new_marker(300, elements::Orientation::Horizontal, true);
    d.horizontal_marker_atmospheric_pressure = new_marker(100, elements::Orientation::Horizontal, false);
    // The zero line follows the pointer; the atmospheric line keeps its place until it is dragged.
    start_marker_placement(c, MarkerKind::HorizontalZero, 0);
}

// Works like insert_vertical_marker on the horizontal list. List and MarkerKind must match,
// because the index is meaningful only within that list.
void insert_horizontal_marker(CanvasState& c) {
    c.push_undo();
    auto& list = c.drawing_state.intermediate_horizontal_markers;
    list.push_back(new_marker(kNewMarkerCoordinate, elements::Orientation::Horizontal, true));
    start_marker_placement(c, MarkerKind::IntermediateHorizontal, list.size() - 1);
}

// Needs the wheel's first tooth: intermediate markers are numbered from it.
void insert_intermediate_reluctor_marker(CanvasState& c) {
    auto& d = c.drawing_state;
    // Leaves before the snapshot, so a refused insertion adds no undo step and keeps the current
    // tool and hint.
    if (!d.reluctor_wheel_first_tooth) return;
    c.push_undo();
    elements::ReluctorWheelMarker m;
    m.x = kNewReluctorMarkerX;
    m.label_offset = 0;
    m.highlighted = true;
    d.intermediate_reluctor_wheel_markers.push_back(m);
    // Intermediate markers count from 2 in this index: the first one is 2, the third is 4.
    c.canvas_input.reluctor_marker = 2 + (d.intermediate_reluctor_wheel_markers.size() - 1);
    c.active_tool = ActiveTool::PlaceReluctorMarker;
    c.set_hint("click-to-fix-marker");
}

void insert_arrow(CanvasState& c) {
    c.push_undo();
    elements::Arrow a;
    a.x1 = 400;
    a.y1 = 300;
    a.x2 = 450;
    a.y2 = 250;
    a.color = settings::read([](const settings::Settings& s) { return s.default_arrow_color; });
    // The size comes from the canvas input's current value, while the colour above is the default
    // from the settings.
    a.size = c.canvas_input.arrow_size;
    auto& arrows = c.drawing_state.arrows;
    arrows.push_back(a);
    // Holds the position of the arrow just appended, so it must be set after push_back.
    c.canvas_input.selected_arrow = arrows.size() - 1;
    c.active_tool = ActiveTool::PlaceArrow;
    c.set_hint("drag-and-drop-arrow");
}

void insert_text(CanvasState& c) {
    c.push_undo();
    elements::TextBox b;
    b.text = i18n::messages::tr_display("default-text");
    b.x = 400;
    b.y = 300;
    b.font_size = c.canvas_input.text_size;
    b.font_color = settings::read([](const settings::Settings& s) { return s.default_text_color; });
    b.line_width = 200;
    b.highlighted = false;
    b.font_family = elements::FontFamily::LiberationSans;
    b.editing = true;
    // The cursor counts characters, not bytes, and starts behind the last one. A translated text
    // such as "Größe" has 5 characters but 7 bytes in UTF-8.
    b.cursor = util::utf8::char_count(b.text);
    auto& boxes = c.drawing_state.text_boxes;
    boxes.push_back(std::move(b));
    // The box has to be in the list before it can be selected by its index.
    c.select_text_box(boxes.size() - 1);
    c.active_tool = ActiveTool::PlaceTextBox;
    c.set_hint("edit-text");
}

}  // namespace

void execute_actions(ToolbarHost& host, const ToolbarActions& a) {
    CanvasState& c = host.canvas();
    // Runs before the actions because ending a text edit can drop a box; done later, that could
    // shift the index insert_text has just recorded.
    if (a.leaves_selection() && is_selection_tool(c.active_tool)) reset_tool(c);

    if (a.insert_default_vertical_markers) host.open_engine_config_for_default_markers();
    if (a.insert_vertical_marker) insert_vertical_marker(c);
    if (a.insert_default_horizontal_markers) insert_default_horizontal_markers(c);
    if (a.insert_horizontal_marker) insert_horizontal_marker(c);
    if (a.insert_primary_reluctor_wheel_marker) host.open_reluctor_wheel_dialog();
    if (a.insert_intermediate_reluctor_wheel_marker) insert_intermediate_reluctor_marker(c);
    if (a.undo) c.undo();
    if (a.redo) c.redo();
    if (a.remove_element) {
        // Nothing is removed yet, hence no snapshot here: this only arms the tool and asks for a
        // click.
        c.active_tool = ActiveTool::RemoveElement;
        c.set_hint("click-the-element-to-remove");
    }
    if (a.save_screen) {
        host.request_save_screen();
        c.set_hint("save-screen");
    }
    if (a.save_case) host.request_save_case();
    if (a.open_case) host.open_case_browser();
    if (a.view_diagnostics) {
        // Without an open case the action does nothing.
        if (auto open = host.open_case()) {
            // The trimmed text is a view into the plate itself, so a separate string is built
            // before the assignment overwrites it.
            open->plate = std::string(cases::trim_white_space(open->plate));
            host.open_case_browser_on(*open);
        }
    }
    if (a.new_case) host.new_case();
    if (a.record) host.request_record();
    if (a.insert_arrow) insert_arrow(c);
    if (a.insert_text) insert_text(c);
    if (a.insert_circle) {
        // As with removal, only the tool is armed; no circle is added and no undo step is pushed
        // at this point.
        c.active_tool = ActiveTool::InsertCircle;
        c.set_hint("insert-circle");
    }
    if (a.open_settings) host.open_settings();
    if (a.pressure_waveform_overlays) host.open_cylinders_dialog();
    if (a.engine_animation) host.open_engine_animation();
    if (a.waves_animation) host.open_waves_animation();
    if (a.about) host.open_about();
    // Tested last, so it acts on the drawing as the actions before it left it.
    if (a.clear) interaction::element_tools::clear_drawing(c);
}

// Drops only the selection that belongs to the active tool. For a tool not listed, the selections
// stay as they are and just the tool and the hint are cleared.
void reset_tool(CanvasState& c) {
    auto& in = c.canvas_input;
    switch (c.active_tool) {
        case ActiveTool::ArrowSelected: in.selected_arrow.reset(); break;
        case ActiveTool::TextBoxSelected: c.select_text_box(std::nullopt); break;
        case ActiveTool::EditText:
            // Editing ends as it does on the canvas (an empty box is dropped), then the box is let go.
            interaction::input_handler::finish_text_editing(c);
            c.select_text_box(std::nullopt);
            break;
        case ActiveTool::CircleSelected: in.selected_circle.reset(); break;
        default: break;
    }
    c.active_tool = ActiveTool::None;
    // Advances on each reset, even when nothing was selected, so a generation number remembered
    // from before no longer matches.
    ++in.selection_generation;
    c.clear_hint();
}

}  // namespace ui::toolbar
