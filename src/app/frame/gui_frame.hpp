#pragma once
// Frame steps that lay out windows run only inside a GUI frame: tests of the frame order run the
// App without the toolkit, and such steps then have nothing to do.

namespace app {

// A GUI context exists and is between NewFrame and Render.
[[nodiscard]] bool in_gui_frame();

}  // namespace app
