/*
 * Runs the two-step canvas capture against state the caller owns. capture_canvas puts the first
 * copy in `pending`, and a later service_pending_capture call takes it once due, grabs again and
 * passes both pictures to save_to_case. Both expect the same `pending` object and a clock that
 * `now` reads consistently.
 */
#include "app/capture/action.hpp"

namespace app {
namespace {

constexpr const char* kCaptureFailed = "capture-image-failed";

}  // namespace

CanvasGrab screen_canvas_grab(std::optional<float> content_min_x, std::optional<float> content_min_y,
                              platform::PointRect canvas, float pixels_per_point) {
    // The arguments are captured by value, so the grab can outlive this call, but a moved window
    // or changed canvas needs a new one.
    return [=](std::int32_t offset) -> std::optional<platform::CapturedImage> {
        const auto rect = platform::canvas_screen_rect(content_min_x, content_min_y, canvas, pixels_per_point);
        if (!rect) return std::nullopt;
        return platform::capture_screen_rect(rect->x, rect->y, rect->width, rect->height, offset);
    };
}

CaptureActionResult capture_canvas(CaseCaptureTarget& cases, std::optional<PendingCapture>& pending,
                                   const CanvasGrab& grab, std::int32_t degree_offset_360, double now) {
    if (!cases.case_open()) return {true, std::nullopt};
    auto image = grab(degree_offset_360);
    // This exit comes before store_pending_capture, so an earlier capture stays pending.
    if (!image) {
        (void)cases.save_to_case({}, true, true);
        return {false, kCaptureFailed};
    }
    // The displaced capture is saved under its own flags, not those of the new one.
    if (auto earlier = store_pending_capture(pending, std::move(*image), true, now)) {
        (void)cases.save_to_case({std::move(earlier->image), std::nullopt}, earlier->from_capture_command,
                                 earlier->include);
    }
    return {};
}

std::optional<std::string> service_pending_capture(CaseCaptureTarget& cases, std::optional<PendingCapture>& pending,
                                                   const CanvasGrab& grab, double now) {
    auto due = take_due_capture(pending, now);
    if (!due) return std::nullopt;
    if (!cases.case_open()) return std::nullopt;
    auto second = grab(due->image.offset);
    if (!second) {
        (void)cases.save_to_case({}, due->from_capture_command, due->include);
        return kCaptureFailed;
    }
    (void)cases.save_to_case({std::move(due->image), std::move(*second)}, due->from_capture_command, due->include);
    return std::nullopt;
}

}  // namespace app
