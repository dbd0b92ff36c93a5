#pragma once
// CanvasState: the application's canvas group: the drawing with its undo histories, the active
// tool and the interaction state between frames, the status line over the canvas and the
// mapping between screen and drawing that the central panel sets each frame. The input
// handler works on it alone, so it runs without the rest of the application.

#include <optional>
#include <string>
#include <string_view>

#include "canvas/font_face.hpp"
#include "elements/drawing.hpp"
#include "elements/style_patch.hpp"
#include "i18n/message_args.hpp"
#include "interaction/active_tool.hpp"
#include "interaction/canvas_input_state.hpp"
#include "interaction/canvas_paint_result.hpp"
#include "interaction/canvas_response.hpp"
#include "interaction/geometry.hpp"
#include "interaction/text_history.hpp"
#include "interaction/undo_history.hpp"

namespace interaction {

struct CanvasState {
    elements::DrawingState drawing_state = elements::DrawingState::empty();
    UndoHistory history;                // whole-drawing snapshots
    TextHistory text_history;           // snapshots of the edited box
    elements::StylePatch typing_style;  // style of the next typed text

    ActiveTool active_tool = ActiveTool::None;
    CanvasInputState canvas_input;
    std::string status_hint;  // the one status line over the canvas, as written
    // The message `status_hint` was resolved from: the line is drawn from it in the language
    // shown then, for as long as `status_hint` still holds the text it was resolved to.
    struct HintMessage {
        std::string id;
        i18n::MessageArgs args;
        std::string suffix;  // text after the message, as it is
        std::string text;    // what it gave when written
    };
    std::optional<HintMessage> hint_message;
    bool canvas_locked = false;

    // Set by the central panel every frame before the input handler runs:
    // screen = drawing * canvas_scale + canvas_origin.
    RectF canvas_rect;
    PointF canvas_origin;
    float canvas_scale = 1.0f;
    CanvasPaintResult painted_rects;

    // Input time at which a marker action ended with a non-zero 360° offset; the main toolbar
    // flashes its offset group for a moment after it.
    std::optional<double> offset_flash_started;
    // The drawing was cleared (or the backdrop closed): the central panel flashes the canvas,
    // and takes the request.
    bool clear_flash_requested = false;

    PointerTracker pointer;

    // Glyph metrics of the canvas fonts, for laying out text boxes (caret placement from the
    // pointer, moves by laid-out rows). Set by the application once its fonts exist; without
    // them those steps leave the caret where it is.
    const canvas::GlyphMetrics* text_metrics = nullptr;

    // Drawing history: a snapshot before every change of the drawing.
    void push_undo();
    void undo();
    void redo();
    [[nodiscard]] bool can_undo() const;
    [[nodiscard]] bool can_redo() const;

    // The status line: the text of message `id` with `args`, and `suffix` after it as it is.
    void set_hint(std::string_view message_id, const i18n::MessageArgs& args = {}, std::string_view suffix = {});
    void clear_hint() { status_hint.clear(); }
    // The status line as it is drawn: a message written by set_hint in the current language,
    // anything else as written.
    [[nodiscard]] std::string status_line() const;

    // Makes `index` the selected (and edited) text box. The text history holds snapshots of one
    // box, so it is emptied whenever the selected box changes; otherwise a text undo would write
    // one box's old text into another.
    void select_text_box(std::optional<size_t> index);

    // The drawing point of a screen point.
    [[nodiscard]] PointF to_drawing(PointF screen) const;
};

}  // namespace interaction
