#pragma once
// A private X server for the GUI tests of this area: each test process starts its own Xvfb
// (1920 × 1080 × 24) and points DISPLAY at it, so that tests running in parallel never see
// each other's windows on a shared screen.

namespace screen_recorder::testing {

// Starts the server on first use (stopped when the process exits). Returns false when no
// Xvfb could be started; DISPLAY is then left as it was.
bool use_private_display();

}  // namespace screen_recorder::testing
