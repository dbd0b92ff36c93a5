#pragma once
// The content of the close-while-saving modal: the warning and the Wait and Quit buttons.

#include "app/frame/close_guard.hpp"

namespace app {

// Lays the content out in the current window; returns the button used in this frame.
[[nodiscard]] CloseSyncChoice close_sync_notice();

}  // namespace app
