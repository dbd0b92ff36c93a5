#pragma once
// The software encoding path: libx264 through libavcodec, muxed into MP4 by libavformat. The
// frame loop converts the region to NV12 once per frame slot and queues the frame; a writer
// thread encodes and muxes the queue. When the writer falls behind by more than the backlog
// limit (QRV_RECORDER_MAX_BACKLOG_MS), whole frames are dropped until it has caught up to half
// the limit.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "screen-recorder/src/clock.hpp"
#include "screen-recorder/src/frame_slot.hpp"
#include "screen-recorder/src/pacing.hpp"
#include "screen-recorder/src/recorder_error.hpp"

namespace screen_recorder {

class SoftwareWriter;

struct SoftwareWriterDeleter {
    void operator()(SoftwareWriter* w) const;
};
// Dropping a writer without finalize_sink_writer stops its thread and leaves the file
// incomplete.
using SoftwareWriterPtr = std::unique_ptr<SoftwareWriter, SoftwareWriterDeleter>;

// Opens the encoder, writes the MP4 header into `path` and starts the writer thread. The
// backlog limit is read from the environment here, once.
[[nodiscard]] RecResult<SoftwareWriterPtr> create_sink_writer(const std::filesystem::path& path, uint32_t width,
                                                              uint32_t height, uint32_t fps, uint32_t bitrate,
                                                              Clock& clock);

// The paced frame loop of the software path; returns (frame_slots, frames_written).
[[nodiscard]] RecResult<LoopCounts> software_path_frame(Clock& clock, uint32_t fps, std::optional<uint64_t> max_frames,
                                                        const std::atomic<bool>& stop, SoftwareWriter& writer,
                                                        const FrameSource& source);

// Encodes what is still queued, drains the encoder and writes the trailer.
[[nodiscard]] RecStatus finalize_sink_writer(SoftwareWriterPtr writer);

// Frames dropped because the writer was behind, for reports and tests.
[[nodiscard]] uint64_t frames_dropped(const SoftwareWriter& writer);

}  // namespace screen_recorder
