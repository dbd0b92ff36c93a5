#pragma once
// The one place where the canvas meets the GUI toolkit's input: it reads the current ImGui frame
// into a CanvasInput and applies the handler's cursor and clipboard requests. The handler's
// stages never include ImGui, so they run in tests without a GUI context.
//
// ImGui 1.86 has the old key API (io.KeysDown indexed by GLFW key codes) and no clipboard
// events; the adapter turns Ctrl+C and Ctrl+X into copy and cut, Ctrl+V into a paste carrying
// the clipboard's text (a key press when the clipboard is empty), and leaves Ctrl+Shift+X a key
// press so that it reaches the strikethrough command.

#include <string>

#include "interaction/canvas_input_events.hpp"
#include "interaction/cursor_shape.hpp"

namespace interaction::imgui_input {

struct AdapterOptions {
    // False while the keyboard belongs to another window (a dialog): the frame's keys, text and
    // clipboard gestures are then left out.
    bool keyboard_to_canvas = true;
    // The floating layer that keeps the wheel for itself is under the pointer.
    bool pointer_over_floating_layer = false;
};

// Reads the current ImGui frame (call between NewFrame and Render).
[[nodiscard]] CanvasInput read_frame(const AdapterOptions& options);

// Shows `shape` as the mouse cursor. The toolkit has no crosshair or grab shape; the nearest
// ones it has stand in (arrow, hand).
void apply_cursor(CursorShape shape);

void set_clipboard_text(const std::string& text);

}  // namespace interaction::imgui_input
