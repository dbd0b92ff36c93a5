// Every dragged frame of the element tools: the new geometry from the drag's base and the total
// offset, never incrementally.

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>

#include "interaction/element_tools.hpp"
#include "interaction/indexed_element.hpp"
#include "util/saturate.hpp"

namespace interaction::element_tools {

namespace {

using util::saturating_add;
using util::saturating_sub;

// The difference of two 32-bit coordinates can need 33 bits: 2000000000 minus -2000000000 is
// 4000000000, which becomes 2147483647 here.
int32_t clamp_i32(int64_t v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Resizing one axis of a box that has a smallest extent; a pointer that would make the box
// smaller than that leaves it as it is.
// The far edge (right or bottom) goes to `pointer`; the near edge stays.
void resize_far_edge(int32_t start, int32_t& extent, int32_t pointer) {
    // Widened before subtracting so that distant coordinates cannot overflow. With start 100 and
    // pointer 250 the extent becomes 150, if that reaches the minimum.
    const int64_t e = int64_t{pointer} - start;
    if (e >= kMinResizeExtent) extent = clamp_i32(e);
}

// The near edge (left or top) goes to `pointer`; the far edge stays where the drag began.
void resize_near_edge(int32_t& start, int32_t& extent, int32_t base_start, int32_t base_extent, int32_t pointer) {
    // The far edge comes from the base values. With base start 100, base extent 200 and pointer
    // 60, the extent is 240 and the start 60, so the far edge is still at 300.
    const int64_t e = int64_t{base_start} + base_extent - pointer;
    if (e >= kMinResizeExtent) {
        // Start and extent change together or not at all; moving the start alone would shift the
        // far edge.
        start = pointer;
        extent = clamp_i32(e);
    }
}

void drag_arrow(elements::Arrow& a, ActiveTool tool, int32_t dx, int32_t dy, PointF d) {
    // x1, y1, x2, y2 as they were at the start of the drag.
    const auto& b = a.drag_start;
    switch (tool) {
        case ActiveTool::MoveArrow:
            // The offset is the total since the drag began, so it is added to the base. Offsets of
            // 5 and then 8 on successive frames move the arrow by 8; adding them to the current
            // position would move it by 13.
            a.x1 = saturating_add(b[0], dx);
            a.y1 = saturating_add(b[1], dy);
            a.x2 = saturating_add(b[2], dx);
            a.y2 = saturating_add(b[3], dy);
            break;
        case ActiveTool::DragArrowEnd:
            // The dragged end goes to the pointer itself, so neither the base nor the offset is
            // needed, and the other end stays put.
            a.x2 = to_drawing_coord(d.x);
            a.y2 = to_drawing_coord(d.y);
            break;
        case ActiveTool::DragArrowStart:
            a.x1 = to_drawing_coord(d.x);
            a.y1 = to_drawing_coord(d.y);
            break;
        default: break;
    }
}

void drag_text_box(elements::TextBox& t, ActiveTool tool, int32_t dx, int32_t dy, PointF d) {
    const auto& b = t.drag_start;  // x, y, line_width
    switch (tool) {
        case ActiveTool::MoveTextBox:
            t.x = saturating_add(b[0], dx);
            t.y = saturating_add(b[1], dy);
            break;
        // The current x serves as the fixed edge, since this resize changes only the width.
        case ActiveTool::ResizeTextBoxRight: resize_far_edge(t.x, t.line_width, to_drawing_coord(d.x)); break;
        case ActiveTool::ResizeTextBoxLeft:
            resize_near_edge(t.x, t.line_width, b[0], b[2], to_drawing_coord(d.x));
            break;
        default: break;
    }
}

// Circles have no minimum: dragging an edge past the opposite one turns the box inside out.
void drag_circle(elements::Circle& ci, ActiveTool tool, int32_t dx, int32_t dy, PointF d) {
    const auto& b = ci.drag_start;  // x, y, width, height
    switch (tool) {
        case ActiveTool::DrawCircle:
            // The corner at x, y stays fixed and the size is signed: with x at 100 and the pointer
            // at 60, the width is -40.
            ci.width = saturating_sub(to_drawing_coord(d.x), ci.x);
            ci.height = saturating_sub(to_drawing_coord(d.y), ci.y);
            break;
        case ActiveTool::MoveCircle:
            ci.x = saturating_add(b[0], dx);
            ci.y = saturating_add(b[1], dy);
            break;
        // Circle edges follow the offset rather than the pointer, so an edge keeps the distance
        // from the pointer that it had when the drag began.
        case ActiveTool::ResizeCircleRight: ci.width = saturating_add(b[2], dx); break;
        case ActiveTool::ResizeCircleLeft:
            // The x and width change by opposite amounts, which holds the right edge. From x 100
            // and width 80, an offset of 30 gives 130 and 50, and an offset of 100 gives 200 and
            // -20; the right edge is at 180 both times.
            ci.x = saturating_add(b[0], dx);
            ci.width = saturating_sub(b[2], dx);
            break;
        case ActiveTool::ResizeCircleTop:
            // The same trade on the vertical axis, holding the bottom edge.
            ci.y = saturating_add(b[1], dy);
            ci.height = saturating_sub(b[3], dy);
            break;
        case ActiveTool::ResizeCircleBottom: ci.height = saturating_add(b[3], dy); break;
        default: break;
    }
}

// Unlike a circle, the overlay resizes through the edge helpers, so both its width and its height
// respect the minimum extent and its edges go to the pointer.
void drag_overlay(elements::PressureWaveformOverlays& o, ActiveTool tool, int32_t dx, int32_t dy, PointF d) {
    const auto& b = o.drag_start;  // x, y, w, h
    switch (tool) {
        case ActiveTool::MoveOverlay:
            o.x = saturating_add(b[0], dx);
            o.y = saturating_add(b[1], dy);
            break;
        case ActiveTool::ResizeOverlayRight: resize_far_edge(o.x, o.w, to_drawing_coord(d.x)); break;
        case ActiveTool::ResizeOverlayLeft: resize_near_edge(o.x, o.w, b[0], b[2], to_drawing_coord(d.x)); break;
        case ActiveTool::ResizeOverlayBottom: resize_far_edge(o.y, o.h, to_drawing_coord(d.y)); break;
        case ActiveTool::ResizeOverlayTop: resize_near_edge(o.y, o.h, b[1], b[3], to_drawing_coord(d.y)); break;
        default: break;
    }
}

}  // namespace

// `d` is the pointer in drawing coordinates and `offset` the total movement since the drag began.
// The active tool picks both the element and the way it changes. No undo snapshot is taken here,
// so one has to exist before the first dragged frame alters the drawing.
void drag(CanvasState& c, PointF d, PointF offset) {
    auto& dr = c.drawing_state;
    const auto& in = c.canvas_input;
    const int32_t dx = to_drawing_coord(offset.x);
    const int32_t dy = to_drawing_coord(offset.y);
    const ActiveTool t = c.active_tool;
    switch (t) {
        case ActiveTool::MoveArrow:
        case ActiveTool::DragArrowEnd:
        case ActiveTool::DragArrowStart:
            // An index that no longer fits its list gives no element, and the frame then changes
            // nothing.
            if (auto* a = element_at(dr.arrows, in.selected_arrow)) drag_arrow(*a, t, dx, dy, d);
            break;
        case ActiveTool::MoveTextBox:
        case ActiveTool::ResizeTextBoxRight:
        case ActiveTool::ResizeTextBoxLeft:
            if (auto* b = element_at(dr.text_boxes, in.selected_text_box)) drag_text_box(*b, t, dx, dy, d);
            break;
        case ActiveTool::DrawCircle:
        case ActiveTool::MoveCircle:
        case ActiveTool::ResizeCircleRight:
        case ActiveTool::ResizeCircleLeft:
        case ActiveTool::ResizeCircleTop:
        case ActiveTool::ResizeCircleBottom:
            if (auto* ci = element_at(dr.circles, in.selected_circle)) {
                drag_circle(*ci, t, dx, dy, d);
                // Runs after drag_circle, so it shows this frame's size. The sizes may be
                // negative, and they are widened before abs because the smallest 32-bit value has
                // no positive counterpart. Being written straight to status_hint, the text is not
                // translated again by status_line.
                if (t == ActiveTool::DrawCircle) {
                    // A literal size readout, not a message: it carries only numbers.
                    c.status_hint = "Drawing circle: " + std::to_string(std::abs(int64_t{ci->width})) + "x" +
                                    std::to_string(std::abs(int64_t{ci->height}));
                }
            }
            break;
        case ActiveTool::MoveOverlay:
        case ActiveTool::ResizeOverlayRight:
        case ActiveTool::ResizeOverlayLeft:
        case ActiveTool::ResizeOverlayBottom:
        case ActiveTool::ResizeOverlayTop:
            // The overlay is a single optional part of the drawing, so its presence is tested
            // instead of an index.
            if (dr.pressure_waveform) drag_overlay(*dr.pressure_waveform, t, dx, dy, d);
            break;
        default: break;
    }
}

// Covers more tools than drag handles: markers, text selection and the logo count as dragging here
// but fall through to the default case there.
bool is_dragging_tool(ActiveTool t) {
    switch (t) {
        case ActiveTool::DragMarker:
        case ActiveTool::DragReluctorMarker:
        case ActiveTool::MoveArrow:
        case ActiveTool::DragArrowEnd:
        case ActiveTool::DragArrowStart:
        case ActiveTool::MoveTextBox:
        case ActiveTool::SelectText:
        case ActiveTool::ResizeTextBoxRight:
        case ActiveTool::ResizeTextBoxLeft:
        case ActiveTool::DrawCircle:
        case ActiveTool::MoveCircle:
        case ActiveTool::DragLogo:
        case ActiveTool::MoveOverlay: return true;
        // Circle and overlay resizes are recognised by their own predicates, while text box
        // resizes are listed above. A new dragging tool missing from both places would count as
        // not dragging.
        default: return is_circle_resize(t) || is_overlay_resize(t);
    }
}

}  // namespace interaction::element_tools
