/*
 * Turns a canvas rectangle and the settings into a recording request and the recorder's command
 * line. The functions share no state, and the caller joins them: the clipped region goes into
 * recording_params_for along with an output path and a time. Clipping can give no region, so its
 * result has to be checked first.
 */
#include "app/recording/start.hpp"

#include <algorithm>
#include <chrono>
#include <limits>

namespace app {

namespace {

// One side of the region: its start and length cut to [0, limit), rounded down to even. The
// length may come out negative (a canvas wholly beyond the limit).
int64_t clipped_side(int32_t start, uint32_t length, uint64_t limit, int64_t& clipped_start) {
    clipped_start = std::max<int64_t>(start, 0);
    // A start left of the origin shortens the side: start -101 and length 1000 leave 899, rounded
    // down to 898. The sums are 64-bit because a start plus a length can exceed 32 bits.
    const int64_t visible = int64_t{length} + std::min<int64_t>(start, 0);
    const int64_t lim = static_cast<int64_t>(std::min<uint64_t>(limit, std::numeric_limits<uint32_t>::max()));
    // With limit 1920, start 1800 and length 400 leave 120; start 2000 gives -80, returned as it
    // is for the caller to refuse.
    const int64_t side = clipped_start + visible > lim ? lim - clipped_start : visible;
    return side >= 0 ? side & ~int64_t{1} : side;
}

}  // namespace

std::optional<screen_recorder::CaptureRegion> clip_to_primary_monitor(const platform::ScreenRect& canvas,
                                                                      std::optional<MonitorSize> monitor) {
    constexpr uint32_t kUnknown = std::numeric_limits<uint32_t>::max();
    const uint32_t mw = monitor ? monitor->width : kUnknown;
    const uint32_t mh = monitor ? monitor->height : kUnknown;
    int64_t x0 = 0, y0 = 0;
    const int64_t width = clipped_side(canvas.x, canvas.width, mw, x0);
    const int64_t height = clipped_side(canvas.y, canvas.height, mh, y0);
    // Also catches negative sides, which the unsigned casts below would turn into huge ones.
    if (width < kMinRecordingSide || height < kMinRecordingSide) return std::nullopt;
    return screen_recorder::CaptureRegion{static_cast<int32_t>(x0), static_cast<int32_t>(y0),
                                          static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
}

uint32_t recording_bitrate(settings::RecordingQualityPreset preset) {
    switch (preset) {
        case settings::RecordingQualityPreset::Small: return 800'000;
        case settings::RecordingQualityPreset::Standard: return 1'500'000;
        case settings::RecordingQualityPreset::High: return 4'000'000;
    }
    // Reached only by a value that is none of the enumerators; it gets the lowest rate.
    return 800'000;
}

screen_recorder::RecordingParams recording_params_for(const screen_recorder::CaptureRegion& region,
                                                      const settings::Settings& s, std::filesystem::path output_path,
                                                      std::optional<uint64_t> requested_at_unix_ms) {
    screen_recorder::RecordingParams p;
    p.abs_x = region.x;
    p.abs_y = region.y;
    p.width = region.width;
    p.height = region.height;
    p.fps = std::max<uint32_t>(s.recording_fps, 1);
    // Widened before multiplying: 65535 minutes are 3,932,100 seconds, more than 16 bits hold.
    p.max_seconds = uint64_t{std::max<uint16_t>(s.recording_max_duration_minutes, 1)} * 60;
    p.bitrate = recording_bitrate(s.recording_quality_preset);
    p.hardware = s.recording_hw_accel;
    p.output_path = std::move(output_path);
    p.requested_at_unix_ms = requested_at_unix_ms;
    return p;
}

std::optional<uint64_t> unix_ms_now() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    // Cast to unsigned, a negative count would read as a time far in the future.
    if (ms < 0) return std::nullopt;
    return static_cast<uint64_t>(ms);
}

std::vector<std::string> recorder_argv(const std::filesystem::path& exe, const std::filesystem::path& state_file) {
    return {exe.string(), "--record-then-resume", state_file.string()};
}

}  // namespace app
