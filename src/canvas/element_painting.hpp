#pragma once
// Painting of the annotations: arrows with triangular heads, circles and ellipses, rich text
// boxes with their text selection, caret and frame, the selection and hover frames, and the
// callout that follows the pointer while the remove tool is active.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "canvas/geometry.hpp"
#include "canvas/paint_context.hpp"
#include "elements/arrow_circle.hpp"
#include "elements/text_box.hpp"
#include "util/rgba8.hpp"

namespace canvas {

enum class FrameState { None, Hovered, Selected };

// Selected wins over hovered.
[[nodiscard]] FrameState frame_state(size_t index, std::optional<size_t> selected, std::optional<size_t> hovered);

void paint_arrow(PaintContext& ctx, const elements::Arrow& a, FrameState frame);

// How a circle is outlined: a true circle when |width| and |height| differ by less than 2,
// else an ellipse of 64 segments.
[[nodiscard]] bool circle_is_round(const elements::Circle& c);
void paint_circle(PaintContext& ctx, const elements::Circle& c, FrameState frame);

// The style for the next typed text, when one is set (App::typing_style).
struct TypingStyle {
    std::optional<uint16_t> font_size;
    std::optional<util::Rgba8> color;
};

struct TextBoxPaintState {
    FrameState frame = FrameState::None;
    bool caret_visible = false;  // blink phase
    TypingStyle typing_style;
    size_t index = 0;  // the box's place in the drawing's list: its slot in the layout cache
};

// Paints one text box and writes its `layout_height` (at least its font size).
void paint_text_box(PaintContext& ctx, elements::TextBox& box, const TextBoxPaintState& state);

// The callout of the remove tool above `pos`.
void paint_removal_hint(PaintContext& ctx, const std::string& hint, Vec2 pos);

}  // namespace canvas
