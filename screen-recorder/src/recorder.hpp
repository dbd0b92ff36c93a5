#pragma once
// Public face of the screen recorder: records one rectangle of the primary monitor into an
// H.264 MP4 file on a thread of its own.
//
//   auto size = screen_recorder::primary_monitor_size();
//   screen_recorder::validate_region(region, size->first, size->second);
//   auto rec = screen_recorder::Recorder::start(config);   // returns once frames flow
//   ...
//   auto summary = std::move(*rec).stop();                  // finishes the file
//
// Errors before the recording runs come back from start(), later ones from stop().

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "screen-recorder/src/recorder_error.hpp"

namespace screen_recorder {

// The recorded rectangle in pixels, relative to the top-left corner of the primary monitor.
struct CaptureRegion {
    int32_t x = 0;
    int32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

struct RecorderConfig {
    std::optional<uint64_t> max_frames;  // limit of frame slots; absent = no limit
    std::filesystem::path output_path;   // the MP4 file to write
    int32_t x = 0;
    int32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t fps = 30;          // frames per second; 0 is treated as 1
    uint32_t bitrate = 1'500'000;  // target bits per second
    bool hardware = false;      // try the hardware H.264 encoder first
};

struct RecordingSummary {
    std::filesystem::path output_path;
    uint64_t frame_slots = 0;     // frame periods (1/fps) that elapsed in the frame loop
    uint64_t frames_written = 0;  // frames handed to the encoder
    double duration_secs = 0.0;   // frame_slots / max(fps, 1)
    uint64_t slots_skipped = 0;   // frame slots passed over because the loop was late
};

// Width and height of the monitor that holds the desktop origin (else the primary one).
[[nodiscard]] RecResult<std::pair<uint32_t, uint32_t>> primary_monitor_size();

// Checks a region against the monitor size; the first failed rule is reported.
[[nodiscard]] RecStatus validate_region(const CaptureRegion& region, uint32_t monitor_width,
                                        uint32_t monitor_height);

// Whether the media library has an H.264 encoder this recorder can use (the hardware one or
// libx264). Only looks the encoders up by name; opens nothing.
[[nodiscard]] bool h264_encoder_available();

namespace detail {
struct RecorderShared;
}

class Recorder {
public:
    // Starts the recorder thread and returns once capture runs, the first frame has arrived
    // and the encoder is ready, or with the error that ended the thread before that.
    [[nodiscard]] static RecResult<Recorder> start(RecorderConfig config);

    // Signals the thread, waits for it without a time limit and returns its result.
    [[nodiscard]] RecResult<RecordingSummary> stop() &&;

    Recorder(Recorder&&) noexcept;
    Recorder& operator=(Recorder&&) noexcept;
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    // Dropping a running recorder stops it and discards the result.
    ~Recorder();

private:
    struct Inner {
        std::shared_ptr<detail::RecorderShared> shared;
        std::thread thread;
    };
    explicit Recorder(Inner inner);
    std::optional<Inner> inner_;
};

}  // namespace screen_recorder
