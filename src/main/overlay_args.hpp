#pragma once
// The overlay process's command line and the values derived from it. Each value is the
// argument after the first occurrence of its flag (flags compared byte for byte); a flag that
// is the last argument counts as absent. Numbers are plain decimals with an optional leading
// "+" (and "-" for signed ones); an unusable number (empty, a lone sign, any other character,
// out of range) silently takes its default.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "main/command_line.hpp"
#include "util/result.hpp"

namespace qrv_main {

struct OverlayRegion {
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;
    friend bool operator==(const OverlayRegion&, const OverlayRegion&) = default;
};

struct OverlayArgs {
    OverlayRegion region;                 // "--region" x,y,w,h (required)
    std::string stop_flag;                // "--stop-flag" (required)
    std::string done_flag;                // "--done-flag" (required)
    uint64_t max_seconds = 60;            // "--max-seconds"
    uint32_t fps = 60;                    // "--fps"
    int32_t monitor_w = 1920;             // "--monitor-w"
    std::optional<std::string> ready_flag;  // "--ready-flag": none = do not wait for the recorder
    std::optional<uint32_t> recorder_pid;   // "--recorder-pid": none = do not watch it
};

// Fails with "missing --region", "missing --stop-flag" or "missing --done-flag", tested in
// that order. "--region" is split at commas; a missing or unparsable part among the first four
// is 0 and further parts are ignored.
[[nodiscard]] util::Result<OverlayArgs> parse_overlay_args(Args args);

// Frame rate in tenths shown by the REC window: fps x 10 in single precision, saturating at
// the 32-bit maximum.
[[nodiscard]] uint32_t overlay_fps_tenths(uint32_t fps);

inline constexpr int32_t kOverlayBarWidth = 250;
inline constexpr int32_t kOverlayMessageWidth = 340;

// Left edge that centres a window `width` pixels wide on a monitor `monitor_w` wide: rounded
// toward zero, and 0 when not positive.
[[nodiscard]] int32_t overlay_left_edge(int32_t monitor_w, int32_t width);

// Time after the recording's start at which the overlay closes on its own: max_seconds + 10 s,
// saturating instead of overflowing for absurd values.
[[nodiscard]] std::chrono::seconds overlay_stop_now_after(uint64_t max_seconds);

// How long the overlay waits for the recorder's ready flag before it gives up.
inline constexpr std::chrono::seconds kOverlayPreparingLimit{180};

}  // namespace qrv_main
