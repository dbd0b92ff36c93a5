/*
 * Translates one frame of ImGui and window input into a CanvasInput, and carries cursor and
 * clipboard requests the other way. read_frame takes pointer, wheel, time and size from ImGui's
 * frame state; if the keyboard is the canvas's, read_keyboard then appends the queued key and
 * character events in order. Only CursorPresenter keeps state between frames: the crosshair it
 * owns and whether it is holding the backend's cursor. The ImGui calls need a current context.
 */
#include "interaction/imgui_input_adapter.hpp"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <optional>
#include <utility>

#include "util/utf8.hpp"

namespace interaction::imgui_input {

namespace {

// Both Enter keys map to Key::Enter, so the canvas cannot tell them apart. C, X and V are absent
// because add_key_press handles them with Ctrl; without it they add no key press. The array size
// must match the entries: too large a number would leave pairs with code 0 at the end.
constexpr std::array<std::pair<int, Key>, 20> kKeys{{
    {GLFW_KEY_ESCAPE, Key::Escape},       {GLFW_KEY_ENTER, Key::Enter},       {GLFW_KEY_KP_ENTER, Key::Enter},
    {GLFW_KEY_BACKSPACE, Key::Backspace}, {GLFW_KEY_DELETE, Key::Delete},     {GLFW_KEY_HOME, Key::Home},
    {GLFW_KEY_END, Key::End},             {GLFW_KEY_LEFT, Key::ArrowLeft},    {GLFW_KEY_RIGHT, Key::ArrowRight},
    {GLFW_KEY_UP, Key::ArrowUp},          {GLFW_KEY_DOWN, Key::ArrowDown},    {GLFW_KEY_F1, Key::F1},
    {GLFW_KEY_A, Key::A},                 {GLFW_KEY_B, Key::B},               {GLFW_KEY_I, Key::I},
    {GLFW_KEY_U, Key::U},                 {GLFW_KEY_Y, Key::Y},               {GLFW_KEY_Z, Key::Z},
    {GLFW_KEY_O, Key::O},                 {GLFW_KEY_SPACE, Key::Space},
}};

// GLFW's Super, Caps Lock and Num Lock bits are dropped, so the lock keys do not disturb a chord.
Modifiers modifiers_of(int bits) {
    return {(bits & GLFW_MOD_CONTROL) != 0, (bits & GLFW_MOD_SHIFT) != 0, (bits & GLFW_MOD_ALT) != 0};
}

std::optional<Key> canvas_key(int code) {
    for (const auto& [c, key] : kKeys) {
        if (c == code) return key;
    }
    return std::nullopt;
}

// One key press (or repeat) as the canvas takes it: the clipboard chords become gestures.
void add_key_press(int code, Modifiers mods, std::vector<InputEvent>& out) {
    // The chords are tested before the table. Copy looks at Ctrl alone, so Ctrl+Shift+C copies as
    // well.
    if (mods.ctrl && code == GLFW_KEY_C) {
        out.push_back(InputEvent::copy());
    } else if (mods.ctrl && code == GLFW_KEY_X) {
        out.push_back(mods.shift ? InputEvent::press(Key::X, mods) : InputEvent::cut());
    } else if (mods.ctrl && code == GLFW_KEY_V) {
        // ImGui may return null here, so that is ruled out before the first byte is read.
        const char* clip = ImGui::GetClipboardText();
        out.push_back(clip != nullptr && *clip != '\0' ? InputEvent::paste(clip) : InputEvent::press(Key::V, mods));
    } else if (const auto key = canvas_key(code)) {
        out.push_back(InputEvent::press(*key, mods));
    }
}

void read_keyboard(std::span<const WindowInputEvent> events, CanvasInput& in) {
    Modifiers held = in.modifiers;  // typed characters carry the modifiers of the last key
    for (const WindowInputEvent& e : events) {
        switch (e.kind) {
            case WindowInputEvent::Kind::Key:
                // Only releases are dropped, so the repeats of a held key go on as further
                // presses.
                if (e.action == WindowInputQueue::kRelease) break;
                // Taken from the event rather than the frame, so two keys pressed in one frame
                // each keep their own modifiers.
                held = modifiers_of(e.mods);
                add_key_press(e.code, held, in.events);
                break;
            case WindowInputEvent::Kind::Char:
                if (e.ch < 0x20 || e.ch == 0x7f) break;  // control characters come as keys
                {
                    // One code point may need several UTF-8 bytes (é becomes C3 A9), hence a
                    // string rather than a char.
                    std::string ch;
                    util::utf8::append(ch, e.ch);
                    in.events.push_back(InputEvent::typed(std::move(ch), held));
                }
                break;
            case WindowInputEvent::Kind::MouseButton: break;  // the pointer comes from the toolkit
            case WindowInputEvent::Kind::Focus: break;        // the window's, not the canvas's
        }
    }
}

// A text field (an edit toolbar's size field, a field of the colour picker) is being edited:
// it was in the last frame and is still the active item.
bool text_field_has_keyboard(const ImGuiIO& io) { return io.WantTextInput && ImGui::GetActiveID() != 0; }

}  // namespace

CanvasInput read_frame(const AdapterOptions& options, std::span<const WindowInputEvent> events) {
    const ImGuiIO& io = ImGui::GetIO();
    CanvasInput in;
    in.time = ImGui::GetTime();
    in.delta_time = io.DeltaTime;
    // ImGui reports a missing mouse as a huge negative position; the pointer then stays empty
    // instead of carrying it.
    if (ImGui::IsMousePosValid(&io.MousePos)) in.pointer = PointF{io.MousePos.x, io.MousePos.y};
    // The canvas has no window of its own: any window under the pointer covers it.
    in.pointer_over_other_window = ImGui::IsWindowHovered(ImGuiHoveredFlags_AnyWindow);
    in.pointer_over_floating_layer = options.pointer_over_floating_layer;
    // Index 0 is the left button. Down lasts as long as the button is held, while pressed and
    // released are set only in the frame of the change.
    in.primary_down = io.MouseDown[0];
    in.primary_pressed = io.MouseClicked[0];
    in.primary_released = io.MouseReleased[0];
    in.wheel_y = io.MouseWheel;
    in.modifiers = {io.KeyCtrl, io.KeyShift, io.KeyAlt};
    in.window_size = {io.DisplaySize.x, io.DisplaySize.y};
    in.widget_has_keyboard_focus = text_field_has_keyboard(io);
    // Must follow the assignment of in.modifiers, which read_keyboard uses for characters that
    // arrive before any key.
    if (options.keyboard_to_canvas) read_keyboard(events, in);
    return in;
}

// The cursor exists only once a crosshair has been asked for; with copying deleted, it is freed
// once.
CursorPresenter::~CursorPresenter() {
    if (crosshair_ != nullptr) glfwDestroyCursor(crosshair_);
}

void CursorPresenter::apply(std::optional<CursorShape> shape, GLFWwindow* window) {
    ImGuiIO& io = ImGui::GetIO();
    if (shape == CursorShape::Crosshair && window != nullptr) {
        // Created on first use and kept for later frames. GLFW can return null; control then falls
        // through to the toolkit path, where Crosshair becomes the arrow.
        if (crosshair_ == nullptr) crosshair_ = glfwCreateStandardCursor(GLFW_CROSSHAIR_CURSOR);
        if (crosshair_ != nullptr) {
            // Without this flag ImGui's GLFW backend would put its own cursor back over the
            // crosshair.
            io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
            holding_cursor_ = true;
            glfwSetCursor(window, crosshair_);
            return;
        }
    }
    // This must come before the return for an empty shape, or a frame without a shape would leave
    // the backend held and the crosshair showing. The flag is cleared only if a crosshair was
    // being held.
    if (holding_cursor_) {
        io.ConfigFlags &= ~ImGuiConfigFlags_NoMouseCursorChange;
        holding_cursor_ = false;
    }
    if (!shape) return;
    ImGuiMouseCursor c = ImGuiMouseCursor_Arrow;
    switch (*shape) {
        case CursorShape::Default:
        case CursorShape::Crosshair: c = ImGuiMouseCursor_Arrow; break;
        case CursorShape::PointingHand:
        case CursorShape::Grab: c = ImGuiMouseCursor_Hand; break;
        case CursorShape::Move: c = ImGuiMouseCursor_ResizeAll; break;
        case CursorShape::Text: c = ImGuiMouseCursor_TextInput; break;
        case CursorShape::ResizeHorizontal:
        case CursorShape::ResizeEast:
        case CursorShape::ResizeWest: c = ImGuiMouseCursor_ResizeEW; break;
        case CursorShape::ResizeNorth:
        case CursorShape::ResizeSouth: c = ImGuiMouseCursor_ResizeNS; break;
    }
    // ImGui resets its cursor to the arrow in every NewFrame, so the shape has to be applied again
    // each frame.
    ImGui::SetMouseCursor(c);
}

// The text is passed as a C string, so anything after an embedded null character is left out.
void set_clipboard_text(const std::string& text) { ImGui::SetClipboardText(text.c_str()); }

}  // namespace interaction::imgui_input
