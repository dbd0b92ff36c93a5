#pragma once
// Copies of screen rectangles as RGBA images. Coordinates are physical pixels of the virtual
// desktop (the space in which all monitors are placed). The Linux backend reads the X root
// window (XShmGetImage, else XGetImage) and lists monitors through XRandR.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/screen_rect.hpp"
#include "util/result.hpp"
#include "util/rgba_image.hpp"

namespace platform {

// A copy of the screen: RGBA pixels with the drawing's 360° marker offset at capture time.
using CapturedImage = util::RgbaImage;

enum class GrabMethod : std::uint8_t {
    Auto,          // shared memory when the display server offers it
    PlainRequest,  // always the plain request through the connection (slower; for tests)
};

// A connection to the display server. It keeps its pixel buffer between grabs of the same
// size, so repeated captures cost one copy each. Not thread-safe: one user at a time.
class ScreenGrabber {
public:
    virtual ~ScreenGrabber() = default;
    // The monitors in the order the system lists them; the whole screen as one monitor when the
    // system reports none. Nothing when the query fails.
    [[nodiscard]] virtual std::optional<std::vector<ScreenRect>> monitors() = 0;
    // Copies `area`, which must lie on the screen. Alpha is 255: the screen has no
    // transparency, and a copy without it would come out invisible in a PNG. Nothing on any
    // failure (area off the screen, server error, lost connection).
    [[nodiscard]] virtual std::optional<CapturedImage> grab(const ScreenRect& area) = 0;
};

// Opens a connection to the display named by DISPLAY.
[[nodiscard]] util::Result<std::unique_ptr<ScreenGrabber>> open_screen_grabber(GrabMethod method = GrabMethod::Auto);

// The screen inside (x, y, width, height) as far as it lies on one monitor: the monitor under
// the top-left corner, else the one the rectangle overlaps most (capture_monitor). A rectangle
// that spans two monitors gives only the part on the chosen one. `offset` is stored in the
// result. Nothing on any failure, with no message: the caller tells the user.
[[nodiscard]] std::optional<CapturedImage> capture_screen_rect(ScreenGrabber& grabber, std::int32_t x, std::int32_t y,
                                                               std::uint32_t width, std::uint32_t height,
                                                               std::int32_t offset);

// The same through a process-wide grabber, opened on first use and opened again on the next
// call after a failed grab (the display may have gone away).
[[nodiscard]] std::optional<CapturedImage> capture_screen_rect(std::int32_t x, std::int32_t y, std::uint32_t width,
                                                               std::uint32_t height, std::int32_t offset);

}  // namespace platform
