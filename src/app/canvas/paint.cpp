/*
 * Connects the canvas state to the painter, in both directions. Before painting, the fonts are
 * installed and the interaction state is reduced to the inputs the painter needs. After painting,
 * the rectangles it reports are converted back into the interaction's own types.
 */
#include "app/canvas/paint.hpp"

#include <cmath>

#include "canvas/imgui_painter.hpp"

namespace app {

namespace {

interaction::RectF rect_f(const canvas::Rect& r) { return {{r.min.x, r.min.y}, {r.max.x, r.max.y}}; }

std::optional<interaction::RectF> rect_f(const std::optional<canvas::Rect>& r) {
    if (!r) return std::nullopt;
    return rect_f(*r);
}

}  // namespace

void use_canvas_faces(CanvasPaintState& paint, interaction::CanvasState& canvas, const canvas::FontFaces& faces) {
    // Without the label face nothing changes: `ready` and the text metrics stay as they were.
    if (faces.font(canvas::kLabelFace) == nullptr) return;
    paint.faces = faces;
    paint.ready = true;
    // Points at the copy in `paint`, not at the argument, so `paint` must stay in place as long as
    // the canvas measures text.
    canvas.text_metrics = &paint.faces;
}

std::unique_ptr<canvas::CanvasPainter> toolkit_painter(ImDrawList& draw_list, const canvas::FontFaces& faces,
                                                      canvas::CanvasTransform transform) {
    return std::make_unique<canvas::ImGuiPainter>(draw_list, faces, transform);
}

bool caret_visible(double caret_clock) {
    // One blink is two periods, shown then hidden: a clock at 2.5 periods has phase 0.5 and shows,
    // one at 1.5 hides.
    const double phase = std::fmod(caret_clock, 2.0 * interaction::kCaretRepaintSeconds);
    // Written as a negation so that a NaN phase shows the caret.
    return !(phase >= interaction::kCaretRepaintSeconds);
}

canvas::PaintInputs paint_inputs(const interaction::CanvasState& c) {
    const auto& s = c.canvas_input;
    canvas::PaintInputs in;
    in.selected_arrow = s.selected_arrow;
    in.selected_text_box = s.selected_text_box;
    in.selected_circle = s.selected_circle;
    in.hovered_arrow = s.hovered_arrow;
    in.hovered_text_box = s.hovered_text_box;
    in.hovered_circle = s.hovered_circle;
    in.overlay_hovered = s.overlay_hovered;
    // Overlay selection and logo dragging are read from the active tool, not from the canvas
    // input.
    in.overlay_selected = c.active_tool == interaction::ActiveTool::OverlaySelected;
    in.logo_dragged = c.active_tool == interaction::ActiveTool::DragLogo;
    in.caret_visible = caret_visible(s.caret_clock);
    in.typing_style.font_size = c.typing_style.font_size;
    in.typing_style.color = c.typing_style.color;
    return in;
}

bool shows_editing_state(const canvas::PaintInputs& in) {
    // The caret blinks only in the edited box, which is the selected one. A hover frame follows
    // the pointer and is gone once the pointer is on the button that asked for the copy.
    return in.selected_arrow || in.selected_text_box || in.selected_circle || in.overlay_selected || in.logo_dragged;
}

interaction::CanvasPaintResult painted_rects(const canvas::CanvasPaintResult& r) {
    // Filled by position: company logo, user name, app logo, then the labels, which start empty.
    interaction::CanvasPaintResult out{rect_f(r.company_logo), rect_f(r.user_name), rect_f(r.app_logo), {}};
    out.template_labels.reserve(r.labels.size());
    for (const canvas::Rect& label : r.labels) out.template_labels.push_back(rect_f(label));
    return out;
}

}  // namespace app
