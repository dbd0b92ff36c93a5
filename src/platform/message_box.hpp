#pragma once
// A modal error message box of our own, for reports that must be seen when the GUI may not be
// running (a failed start, a fatal error, a role without a window). It uses its own display
// connection and no OpenGL, so it works from any thread and after the renderer failed.

#include <string_view>

namespace platform {

// Shows `text` (UTF-8; ill-formed bytes are shown as U+FFFD) in a small window titled
// `caption` with an error sign and an OK button, and returns once the user has closed it (OK,
// Enter, Escape or the window manager's close). Returns false at once, without showing
// anything, when no display can be opened.
bool show_error_box(std::string_view caption, std::string_view text);

}  // namespace platform
