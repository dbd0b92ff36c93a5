#include "platform/screen_capture.hpp"

#include <mutex>

namespace platform {
namespace {

// One capture through `grabber`; `connection_lost` when the grabber failed (not when the
// request lies off every monitor, which says nothing about the connection).
struct GrabOutcome {
    std::optional<CapturedImage> image;
    bool connection_lost = false;
};

GrabOutcome grab_rect(ScreenGrabber& grabber, const ScreenRect& request, std::int32_t offset) {
    const auto monitors = grabber.monitors();
    if (!monitors) return {std::nullopt, true};
    const auto area = capture_area(*monitors, request);
    if (!area) return {};
    auto image = grabber.grab(*area);
    if (!image) return {std::nullopt, true};
    image->offset = offset;
    return {std::move(image), false};
}

}  // namespace

std::optional<CapturedImage> capture_screen_rect(ScreenGrabber& grabber, std::int32_t x, std::int32_t y,
                                                 std::uint32_t width, std::uint32_t height, std::int32_t offset) {
    if (width == 0 || height == 0) return std::nullopt;
    return grab_rect(grabber, ScreenRect{x, y, width, height}, offset).image;
}

std::optional<CapturedImage> capture_screen_rect(std::int32_t x, std::int32_t y, std::uint32_t width,
                                                 std::uint32_t height, std::int32_t offset) {
    static std::mutex mutex;
    static std::unique_ptr<ScreenGrabber> grabber;
    std::lock_guard lock(mutex);
    if (width == 0 || height == 0) return std::nullopt;
    if (!grabber) {
        auto opened = open_screen_grabber();
        if (!opened) return std::nullopt;
        grabber = std::move(*opened);
    }
    GrabOutcome outcome = grab_rect(*grabber, ScreenRect{x, y, width, height}, offset);
    if (outcome.connection_lost) grabber.reset();  // the display may have gone away: connect again next time
    return std::move(outcome.image);
}

}  // namespace platform
