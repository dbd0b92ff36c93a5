#pragma once
// The one place where the canvas meets the GUI toolkit's input: it reads the current ImGui frame
// into a CanvasInput and applies the handler's cursor and clipboard requests. The handler's
// stages never include ImGui, so they run in tests without a GUI context.
//
// Keys and typed characters come from the window's own event queue (window_input_queue.hpp), in
// the order they were made: ImGui 1.86 keeps only the keys' state per frame, which loses a press
// released within the frame. It has no clipboard events either; the adapter turns Ctrl+C and
// Ctrl+X into copy and cut, Ctrl+V into a paste carrying the clipboard's text (a key press when
// the clipboard is empty), and leaves Ctrl+Shift+X a key press so that it reaches the
// strikethrough command.

#include <optional>
#include <span>
#include <string>

#include "interaction/canvas_input_events.hpp"
#include "interaction/cursor_shape.hpp"
#include "interaction/window_input_queue.hpp"

struct GLFWwindow;
struct GLFWcursor;

namespace interaction::imgui_input {

struct AdapterOptions {
    // False while the keyboard belongs to another window (a dialog): the frame's keys, text and
    // clipboard gestures are then left out.
    bool keyboard_to_canvas = true;
    // The floating layer that keeps the wheel for itself is under the pointer.
    bool pointer_over_floating_layer = false;
};

// Reads the current ImGui frame (call between NewFrame and Render) with the window's key,
// character and button events of this frame.
[[nodiscard]] CanvasInput read_frame(const AdapterOptions& options, std::span<const WindowInputEvent> events);

// Shows the canvas's choice of mouse cursor. The toolkit's shapes go through the toolkit; the
// crosshair, which the toolkit lacks, is the window system's standard crosshair cursor, set on
// the window while the toolkit's backend is told to leave the cursor alone. The grab shape has
// no standard cursor: the pointing hand stands in.
class CursorPresenter {
public:
    CursorPresenter() = default;
    CursorPresenter(const CursorPresenter&) = delete;
    CursorPresenter& operator=(const CursorPresenter&) = delete;
    // Frees the crosshair; the window system must still be running.
    ~CursorPresenter();

    // `shape` for this frame; none leaves the cursor to the toolkit (and to the window's border).
    // Without a window the crosshair falls back to the toolkit's arrow.
    void apply(std::optional<CursorShape> shape, GLFWwindow* window);

private:
    GLFWcursor* crosshair_ = nullptr;
    bool holding_cursor_ = false;  // the backend is kept from changing the cursor
};

void set_clipboard_text(const std::string& text);

}  // namespace interaction::imgui_input
