#pragma once
// Whether a key is held down right now, anywhere on the desktop, whichever window has the
// focus (the overlay never takes it). The X11 backend asks the server for its key map over a
// display connection of its own, opened on first use and kept for the process.

namespace platform {

// False when no display can be opened.
[[nodiscard]] bool escape_key_down();

}  // namespace platform
