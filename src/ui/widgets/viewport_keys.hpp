#pragma once
// Escape and Enter as one-shot presses for the window that has the keyboard. Every dialog body
// polls this each frame: Escape closes or cancels, Enter confirms where the dialog has a
// default action.
//
// The test reads the key's real state (down or up), not the toolkit's press events, and keeps
// for each key whether it was down at the last poll, in one memory per GUI context shared by all
// windows. Only a window that has the focus (or whose focus is unknown) polls that memory; the
// others get false and leave it alone, so that several dialogs polling in one frame, in any
// order, leave the press to the focused one. A press yields true exactly once, at the first such
// poll that sees the key down; holding the key yields nothing more until it has been seen up,
// also when the focus moves to another dialog while it is held.
//
// The key state alone misses a key pressed and released between two frames. So each frame may
// first be told which keys the window system reported pressed since the last one; such a press
// yields true at the first poll of the frame (with the same focus rule) even though the key is
// up by then, and a press the key state shows as well is still counted once.

#include <imgui.h>

#include <span>

namespace app {

// `key` is ImGuiKey_Escape or ImGuiKey_Enter (either Enter key counts); any other key is
// answered false without touching the memory. Call inside a frame, in the dialog's window.
[[nodiscard]] bool viewport_key_pressed(ImGuiKey key);

// The keys pressed since the previous frame, by the codes the key state is indexed by (the key
// map's); called once at the start of each frame, it replaces the last frame's presses, which
// are dropped whether polled or not.
void note_window_key_presses(std::span<const int> key_codes);

}  // namespace app
