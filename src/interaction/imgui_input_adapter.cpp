#include "interaction/imgui_input_adapter.hpp"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <array>
#include <utility>

#include "util/utf8.hpp"

namespace interaction::imgui_input {

namespace {

constexpr std::array<std::pair<int, Key>, 18> kKeys{{
    {GLFW_KEY_ESCAPE, Key::Escape},       {GLFW_KEY_ENTER, Key::Enter},       {GLFW_KEY_KP_ENTER, Key::Enter},
    {GLFW_KEY_BACKSPACE, Key::Backspace}, {GLFW_KEY_DELETE, Key::Delete},     {GLFW_KEY_HOME, Key::Home},
    {GLFW_KEY_END, Key::End},             {GLFW_KEY_LEFT, Key::ArrowLeft},    {GLFW_KEY_RIGHT, Key::ArrowRight},
    {GLFW_KEY_UP, Key::ArrowUp},          {GLFW_KEY_DOWN, Key::ArrowDown},    {GLFW_KEY_F1, Key::F1},
    {GLFW_KEY_A, Key::A},                 {GLFW_KEY_B, Key::B},               {GLFW_KEY_I, Key::I},
    {GLFW_KEY_U, Key::U},                 {GLFW_KEY_Y, Key::Y},               {GLFW_KEY_Z, Key::Z},
}};

void read_keyboard(const ImGuiIO& io, CanvasInput& in) {
    const Modifiers mods = in.modifiers;
    for (const auto& [code, key] : kKeys) {
        if (ImGui::IsKeyPressed(code, true)) in.key_presses.push_back({key, mods});
    }
    if (mods.ctrl && ImGui::IsKeyPressed(GLFW_KEY_C, true)) in.copy = true;
    if (mods.ctrl && ImGui::IsKeyPressed(GLFW_KEY_X, true)) {
        if (mods.shift) {
            in.key_presses.push_back({Key::X, mods});
        } else {
            in.cut = true;
        }
    }
    if (mods.ctrl && ImGui::IsKeyPressed(GLFW_KEY_V, true)) {
        const char* clip = ImGui::GetClipboardText();
        if (clip != nullptr && *clip != '\0') {
            in.paste = std::string(clip);
        } else {
            in.key_presses.push_back({Key::V, mods});
        }
    }
    std::string typed;
    for (const ImWchar ch : io.InputQueueCharacters) {
        if (ch < 0x20 || ch == 0x7f) continue;  // control characters come as keys
        util::utf8::append(typed, ch);
    }
    if (!typed.empty()) in.text.push_back(std::move(typed));
    in.widget_has_keyboard_focus = io.WantTextInput;
}

}  // namespace

CanvasInput read_frame(const AdapterOptions& options) {
    const ImGuiIO& io = ImGui::GetIO();
    CanvasInput in;
    in.time = ImGui::GetTime();
    in.delta_time = io.DeltaTime;
    if (ImGui::IsMousePosValid(&io.MousePos)) in.pointer = PointF{io.MousePos.x, io.MousePos.y};
    // The canvas has no window of its own: any window under the pointer covers it.
    in.pointer_over_other_window = ImGui::IsWindowHovered(ImGuiHoveredFlags_AnyWindow);
    in.pointer_over_floating_layer = options.pointer_over_floating_layer;
    in.primary_down = io.MouseDown[0];
    in.primary_pressed = io.MouseClicked[0];
    in.primary_released = io.MouseReleased[0];
    in.wheel_y = io.MouseWheel;
    in.modifiers = {io.KeyCtrl, io.KeyShift, io.KeyAlt};
    in.window_size = {io.DisplaySize.x, io.DisplaySize.y};
    if (options.keyboard_to_canvas) read_keyboard(io, in);
    return in;
}

void apply_cursor(CursorShape shape) {
    ImGuiMouseCursor c = ImGuiMouseCursor_Arrow;
    switch (shape) {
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
    ImGui::SetMouseCursor(c);
}

void set_clipboard_text(const std::string& text) { ImGui::SetClipboardText(text.c_str()); }

}  // namespace interaction::imgui_input
