#pragma once
// The arithmetic and records of a recording start, apart from the frame: the canvas's screen
// rectangle cut to the primary monitor, the recording request filled from the settings, and
// the command line that hands the request to the recorder.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/screen_rect.hpp"
#include "screen-recorder/src/recorder.hpp"
#include "screen-recorder/src/recording_params.hpp"
#include "settings/settings.hpp"

namespace app {

// Regions smaller than this on either side are refused (the encoder's minimum).
inline constexpr int64_t kMinRecordingSide = 64;

// The primary monitor's size in pixels.
struct MonitorSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

// The canvas's rectangle (physical pixels, desktop coordinates) cut to the primary monitor:
// the part left of or above the monitor's origin is cut off, the part beyond its right or
// bottom edge too, and both sides are rounded down to even numbers. Without a monitor size
// only the origin cuts. None when less than 64 × 64 remains, which is also the case for a
// canvas wholly on another monitor.
[[nodiscard]] std::optional<screen_recorder::CaptureRegion> clip_to_primary_monitor(
    const platform::ScreenRect& canvas, std::optional<MonitorSize> monitor);

// Bits per second of a quality preset.
[[nodiscard]] uint32_t recording_bitrate(settings::RecordingQualityPreset preset);

// The request for `region` with the settings' frame rate (0 reads as 1), length limit (0
// minutes reads as 1), quality and hardware choice.
[[nodiscard]] screen_recorder::RecordingParams recording_params_for(const screen_recorder::CaptureRegion& region,
                                                                    const settings::Settings& s,
                                                                    std::filesystem::path output_path,
                                                                    std::optional<uint64_t> requested_at_unix_ms);

// Milliseconds since the Unix epoch now; none while the clock reads earlier.
[[nodiscard]] std::optional<uint64_t> unix_ms_now();

// The recorder's command line: the program, "--record-then-resume" and the state file, each
// one argument as it stands (no shell sees it).
[[nodiscard]] std::vector<std::string> recorder_argv(const std::filesystem::path& exe,
                                                     const std::filesystem::path& state_file);

}  // namespace app
