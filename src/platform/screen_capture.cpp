#include "platform/screen_capture.hpp"

#include <mutex>

namespace platform {

std::optional<CapturedImage> capture_screen_rect(ScreenGrabber& grabber, std::int32_t x, std::int32_t y,
                                                 std::uint32_t width, std::uint32_t height, std::int32_t offset) {
    if (width == 0 || height == 0) return std::nullopt;
    const auto monitors = grabber.monitors();
    if (!monitors) return std::nullopt;
    const auto area = capture_area(*monitors, ScreenRect{x, y, width, height});
    if (!area) return std::nullopt;
    auto image = grabber.grab(*area);
    if (!image) return std::nullopt;
    image->offset = offset;
    return image;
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
    const auto monitors = grabber->monitors();
    if (!monitors) {
        grabber.reset();
        return std::nullopt;
    }
    const auto area = capture_area(*monitors, ScreenRect{x, y, width, height});
    if (!area) return std::nullopt;  // off every monitor: nothing wrong with the connection
    auto image = grabber->grab(*area);
    if (!image) {
        grabber.reset();  // the display may have gone away: connect again next time
        return std::nullopt;
    }
    image->offset = offset;
    return image;
}

}  // namespace platform
