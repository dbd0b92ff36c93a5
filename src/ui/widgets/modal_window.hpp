#pragma once
// A modal choice inside the main window: a window titled with a translated text, anchored at the
// centre of the main window (it cannot be dragged and stays centred when the window moves or is
// resized), sized to its content, not collapsible, and without a close button: its content
// closes it through its own state.

#include <functional>
#include <string_view>

namespace app {

// Shows the window for this frame with `content` inside; `id` keeps its identity across
// languages. Call in every frame while the modal is up.
void show_modal_window(std::string_view id, std::string_view title, const std::function<void()>& content);

}  // namespace app
