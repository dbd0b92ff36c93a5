#pragma once
// Escape and Enter as one-shot presses for the window that has the keyboard. Every dialog body
// polls this each frame: Escape closes or cancels, Enter confirms where the dialog has a
// default action.
//
// The test reads the key's real state (down or up), not the toolkit's press events, and keeps
// for each key whether it was down at the last poll, in one memory per GUI context shared by all
// windows. A press yields true exactly once, at the first poll that sees the key down, and only
// when the polling window has the focus (or its focus is unknown); holding the key yields
// nothing more until it has been seen up. A key that went down while another window had the
// focus is recorded as down and never yields a press.

#include <imgui.h>

namespace app {

// `key` is ImGuiKey_Escape or ImGuiKey_Enter (either Enter key counts); any other key is
// answered false without touching the memory. Call inside a frame, in the dialog's window.
[[nodiscard]] bool viewport_key_pressed(ImGuiKey key);

}  // namespace app
