#pragma once
// Repaint requests for the pictures of a playing stream. A worker that has the next picture of
// a video ready asks for the frame that draws it with request_picture_repaint: the same
// wake-up as request_repaint (repaint.hpp), marked so that the frame loop runs that one frame
// only, at once. Every other request may bring a result whose windows take a few frames to show,
// and the loop goes on while the picture still changes after it.

namespace util {

void request_picture_repaint();

// Whether a request other than a picture's came since the last call. The window host reads it
// after a wake-up; true before the first call.
[[nodiscard]] bool take_repaint_for_result();
// Whether such a request waits to be taken, without taking it.
[[nodiscard]] bool result_noted();
// Whether a picture's request came since the last call.
[[nodiscard]] bool take_repaint_for_picture();

}  // namespace util
