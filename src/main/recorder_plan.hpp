#pragma once
// Values the recorder role derives from the recording request before it starts recording.

#include <cstdint>

namespace qrv_main {

// The recorder's cap on frames: max_seconds x fps, with fps taken as at least 1 and the
// product saturating instead of wrapping, and at least 1 frame.
[[nodiscard]] uint64_t recorder_frame_limit(uint64_t max_seconds, uint32_t fps);

// A recorded width or height: the requested extent with its lowest bit cleared (the encoder
// needs even sizes), and at least 64.
[[nodiscard]] uint32_t recorded_extent(uint32_t requested);

}  // namespace qrv_main
