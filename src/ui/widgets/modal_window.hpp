#pragma once
// A modal choice inside the main window: a window titled with a translated text, anchored at the
// centre of the main window (it cannot be dragged and stays centred when the window moves or is
// resized), sized to its content, not collapsible, and without a close button: its content
// closes it through its own state.
//
// A modal holds the input until it is answered: a transparent layer over the whole main window
// lies right under it, so the pointer reaches none of the controls behind it (toolbars, the
// canvas, the video's scrub bar, another question's source), and the frame keeps the keyboard
// and the canvas from the main window while one is shown (modal_window_shown).

#include <functional>
#include <string_view>

namespace app {

// Shows the window for this frame with `content` inside; `id` keeps its identity across
// languages. Call in every frame while the modal is up.
void show_modal_window(std::string_view id, std::string_view title, const std::function<void()>& content);

// Whether a modal window has been shown in the current frame so far.
[[nodiscard]] bool modal_window_shown();

}  // namespace app
