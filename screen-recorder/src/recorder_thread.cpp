/*
 * Carries one recording from device creation to the committed file, on the calling thread. Capture
 * must deliver a first frame before an encoder is opened, and readiness is signalled only after
 * both. The frame loop then feeds the chosen encoder until it returns its counts, which decide
 * whether the finished file is retimed and which fill the summary. Encoding, finishing and
 * retiming work on a staging path; the commit to output_path comes last, so an earlier error
 * returns without reaching it.
 */
#include "screen-recorder/src/recorder_thread.hpp"

#include <cstdlib>
#include <strings.h>

#include "screen-recorder/src/capture.hpp"
#include "screen-recorder/src/hw_encoder.hpp"
#include "screen-recorder/src/mp4_muxer.hpp"
#include "screen-recorder/src/retime.hpp"
#include "screen-recorder/src/sw_encoder.hpp"
#include "util/utf8.hpp"

namespace screen_recorder {
// The null test comes first because strcasecmp needs a real string.
bool adapter_forces_software(const char* value) { return value != nullptr && ::strcasecmp(value, "warp") == 0; }

RecResult<RecordingSummary> recorder_thread_main(const RecorderConfig& config, const std::atomic<bool>& stop,
                                                 const std::function<void()>& signal_ready, Clock& clock) {
    const CaptureRegion region{config.x, config.y, config.width, config.height};

    auto device = create_capture_device();
    if (!device) return std::unexpected(std::move(device).error());
    auto monitor = (*device)->primary_monitor();
    if (!monitor) return std::unexpected(std::move(monitor).error());
    if (auto st = validate_region(region, monitor->width, monitor->height); !st) {
        return std::unexpected(std::move(st).error());
    }

    // Declared before the encoders so that it is torn down last, after the file is finished.
    auto capture = start_region_capture(std::move(*device), region, *monitor, config.fps);
    if (!capture) return std::unexpected(std::move(capture).error());
    // Borrowed from `capture`, which must therefore outlive the frame loop.
    const FrameSource& source = **capture;
    if (auto st = wait_first_frame(source.slot()); !st) return std::unexpected(std::move(st).error());

    if (!util::utf8::is_valid(config.output_path.native())) return rec_fail("output_path is not valid UTF-8");
    const std::filesystem::path staging = staging_path(config.output_path);

    HwEncoderPtr hw;
    SoftwareWriterPtr sw;
    if (config.hardware && !adapter_forces_software(std::getenv("QUORVALEN_ADAPTER"))) {
        // Any failure here only means: record with the software path.
        if (auto enc = find_hw_h264_encoder(staging, config.width, config.height, config.fps, config.bitrate)) {
            hw = std::move(*enc);
        }
    }
    // From here on exactly one of `hw` and `sw` is set; the choices below rely on that.
    if (!hw) {
        auto writer = create_sink_writer(staging, config.width, config.height, config.fps, config.bitrate, clock);
        if (!writer) return std::unexpected(std::move(writer).error());
        sw = std::move(*writer);
    }

    // An error returned above this call ends the thread without the signal; one returned below
    // comes after it.
    signal_ready();

    auto counts = hw ? on_frame(clock, config.fps, config.max_frames, stop, *hw, source)
                     : software_path_frame(clock, config.fps, config.max_frames, stop, *sw, source);
    if (!counts) return std::unexpected(std::move(counts).error());

    auto finished = hw ? finish_encoder(std::move(hw)) : finalize_sink_writer(std::move(sw));
    if (!finished) return std::unexpected(std::move(finished).error());

    // With 300 slots but 240 frames written, the file is stretched by 300/240. Zero frames are
    // left out because retime_mp4 rejects them.
    if (counts->frames_written > 0 && counts->frames_written < counts->frame_slots) {
        // A failed retime leaves the file as the encoder finished it.
        (void)retime_mp4(staging, counts->frame_slots, counts->frames_written);
    }
    if (auto st = commit_staged_file(staging, config.output_path); !st) return std::unexpected(std::move(st).error());

    // Duration follows the slots, not the frames: 300 slots at 30 fps give 10.0 s even when only
    // 240 frames were written.
    return RecordingSummary{config.output_path, counts->frame_slots, counts->frames_written,
                            static_cast<double>(counts->frame_slots) / effective_fps(config.fps),
                            counts->slots_skipped};
}

}  // namespace screen_recorder
