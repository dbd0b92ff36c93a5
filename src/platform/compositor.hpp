#pragma once
// Whether a compositing manager runs on the display. The see-through canvas needs one: without
// it the window system draws the window's transparent pixels as solid black and whatever lies
// behind the window (the oscilloscope program) cannot be seen.

#include <string>

#include "util/result.hpp"

namespace platform {

enum class Compositor {
    Running,  // a compositing manager owns the screen's compositor selection
    Missing,  // nobody does: transparent windows are drawn opaque
};

// Asks the display named by the environment (a connection of its own, closed again). An error
// when the display cannot be reached. Takes a round trip to the display server: not for the UI
// thread.
[[nodiscard]] util::Result<Compositor> compositor_state();

}  // namespace platform
