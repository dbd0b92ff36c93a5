#pragma once
// Screen capture of the recorded region: a connection to the display server and a capture
// thread that keeps a FrameSlot filled with the latest pixels of the region (mouse pointer
// included). The frame loops never wait for the capture: at each frame slot they read whatever
// the slot holds. One backend per platform (linux/capture_x11.cpp).

#include <cstdint>
#include <memory>

#include "screen-recorder/src/frame_slot.hpp"
#include "screen-recorder/src/recorder.hpp"
#include "screen-recorder/src/recorder_error.hpp"

namespace screen_recorder {

// A monitor in desktop coordinates.
struct MonitorRect {
    int32_t x = 0;
    int32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

// An open connection to the display server.
class CaptureDevice {
public:
    virtual ~CaptureDevice() = default;
    // The monitor that holds the desktop origin; else the one marked primary; else the whole
    // screen. Recorded regions are relative to its top-left corner.
    [[nodiscard]] virtual RecResult<MonitorRect> primary_monitor() = 0;
};

[[nodiscard]] RecResult<std::unique_ptr<CaptureDevice>> create_capture_device();

// A running capture. Destroying it stops the capture thread and releases its buffers.
class ScreenCapture : public FrameSource {};

// Starts capturing `region` (already checked against `monitor`) about `fps` times a second
// on a thread of its own; takes over the device's connection.
[[nodiscard]] RecResult<std::unique_ptr<ScreenCapture>> start_region_capture(std::unique_ptr<CaptureDevice> device,
                                                                            const CaptureRegion& region,
                                                                            const MonitorRect& monitor,
                                                                            uint32_t fps);

// Waits at most 2 seconds for the first captured frame.
[[nodiscard]] RecStatus wait_first_frame(const FrameSlot& slot);

}  // namespace screen_recorder
