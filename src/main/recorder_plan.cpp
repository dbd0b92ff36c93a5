/*
 * Bounds the requested values: 10 s at 0 fps gives 10 frames, and a side of 101 pixels becomes
 * 100.
 */
#include "main/recorder_plan.hpp"

#include <algorithm>

#include "util/saturate.hpp"

namespace qrv_main {

uint64_t recorder_frame_limit(uint64_t max_seconds, uint32_t fps) {
    const uint64_t rate = std::max<uint32_t>(fps, 1);
    return std::max<uint64_t>(util::saturating_mul(max_seconds, rate), 1);
}

uint32_t recorded_extent(uint32_t requested) { return std::max<uint32_t>(requested & ~uint32_t{1}, 64); }

}  // namespace qrv_main
