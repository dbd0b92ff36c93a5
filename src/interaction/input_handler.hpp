#pragma once
// The canvas input handler: once per frame, after the canvas has been painted, it turns the
// frame's pointer and keyboard input into tool changes and edits of the drawing. The stages
// run in a fixed order (input_handler.cpp); what each tool does lives with its family:
// template markers in marker_tools.cpp, elements in element_*.cpp, the keyboard in
// keyboard_stage.cpp.
//
// Everything here runs on the UI thread; nothing blocks. What the handler needs from the rest of
// the application comes in as CanvasFrameEnv, and what it asks of it goes out as
// CanvasFrameOutput, so the handler itself touches neither the toolkit nor the window.

#include <cstdint>
#include <optional>
#include <string>

#include "interaction/canvas_input_events.hpp"
#include "interaction/canvas_state.hpp"
#include "interaction/cursor_shape.hpp"
#include "interaction/geometry.hpp"

namespace interaction {

// The video backdrop as the keyboard sees it.
struct VideoPlayerFrames {
    uint32_t current = 0;
    uint32_t count = 0;
};

struct CanvasFrameEnv {
    bool video_background_active = false;
    std::optional<VideoPlayerFrames> video_player;  // when the backdrop video has a player
};

// Requests of one handler pass to the application.
struct CanvasFrameOutput {
    std::optional<std::string> clipboard_text;  // hand to the system clipboard
    std::optional<CursorShape> cursor;          // none: leave the cursor to the window
    std::optional<double> repaint_after;        // seconds; the caret blinks without input
    bool about_requested = false;               // F1: show the About dialog
    bool close_video = false;                   // Escape: close the video backdrop
    std::optional<uint32_t> seek_video_frame;   // arrow keys: step the video backdrop
    bool save_settings = false;                 // a logo drag ended
};

// The caret blinks at this period while a text box is edited.
inline constexpr double kCaretRepaintSeconds = 0.53;

namespace input_handler {

// One frame of canvas input over `canvas_rect` (screen points).
[[nodiscard]] CanvasFrameOutput handle_canvas_input(CanvasState& canvas, const CanvasInput& in,
                                                    const RectF& canvas_rect, const CanvasFrameEnv& env);

// Selects what lies under drawing point `d` (text box, circle, arrow, then the overlay), taking
// an undo snapshot first on a hit; returns the tool after it (unchanged on no hit).
ActiveTool select_at_point(CanvasState& canvas, PointF d);
// Leaves the current selection (a new selection generation, tool None, no hint), then selects
// what lies under `d`.
void deselect_and_select_at(CanvasState& canvas, PointF d);

// Moves the label of the template marker and of the reluctor-wheel marker in hand by `step`.
void nudge_marker_label(CanvasState& canvas, int32_t step);

// Leaves text editing: empties the text history, keeps a box with text (its caret back at 0,
// flags cleared) selected and removes a box left empty.
void finish_text_editing(CanvasState& canvas);

}  // namespace input_handler

}  // namespace interaction
