#pragma once
// The capture action and its second copy, on the UI thread. The action copies the canvas from
// the screen and keeps the copy as the pending capture; a few frames later, with the canvas
// repainted without its overlay and margins, the pending capture takes the second copy and
// both go to the save-to-case step. A copy that fails never loses the diagnostic: it is saved
// without the picture and the status line says so.
//
// The screen copy is injected (the App passes a function over platform::capture_screen_rect),
// so the rules run in tests without a display.

#include <functional>
#include <optional>
#include <string>

#include "app/capture/schedule.hpp"
#include "app/cases/capture_target.hpp"
#include "platform/screen_capture.hpp"
#include "platform/screen_rect.hpp"

namespace app {

// Copies the canvas: nothing when the canvas has no screen rectangle (window position unknown,
// empty canvas) or the copy fails. `offset` is the drawing's 360° offset, stored with it.
using CanvasGrab = std::function<std::optional<platform::CapturedImage>(std::int32_t offset)>;

// The grab the App uses: the canvas rectangle from the window's content corner, the canvas in
// points and the pixels per point, copied with platform::capture_screen_rect.
[[nodiscard]] CanvasGrab screen_canvas_grab(std::optional<float> content_min_x, std::optional<float> content_min_y,
                                            platform::PointRect canvas, float pixels_per_point);

struct CaptureActionResult {
    bool open_save_form = false;             // no case open: the blank save form opens instead
    std::optional<std::string> status_hint;  // a message id for the status line
};

// The capture action (the case's stored-backdrop branch aside, which copies the stored picture
// instead). With a copy: it becomes the pending capture; a capture still pending is saved
// first with its screenshot alone rather than dropped. Without: the diagnostic is saved with
// no picture and the status is "capture-image-failed".
[[nodiscard]] CaptureActionResult capture_canvas(CaseCaptureTarget& cases, std::optional<PendingCapture>& pending,
                                                 const CanvasGrab& grab, std::int32_t degree_offset_360, double now);

// One frame's service of the pending capture. While it waits: nothing (the canvas keeps its
// margins and overlay hidden; the frame asks for a repaint while `pending` is set). When due:
// the second copy is taken with the first one's offset and both are saved; with no case open
// any more the first copy is dropped silently; when the second copy fails the diagnostic is
// saved without pictures and the status is "capture-image-failed".
[[nodiscard]] std::optional<std::string> service_pending_capture(CaseCaptureTarget& cases,
                                                                 std::optional<PendingCapture>& pending,
                                                                 const CanvasGrab& grab, double now);

}  // namespace app
