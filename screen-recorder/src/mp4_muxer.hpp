#pragma once
// Writes H.264 packets into an MP4 file. Every packet gets the time of its ordinal in the
// output (frame k lasts exactly one frame period), whatever the encoder stamped on it, so the
// track's time line is contiguous. No edit list is written: the encoders make no B-frames,
// so presentation and decoding times coincide and start at 0.

#include <cstdint>
#include <filesystem>
#include <memory>

#include "screen-recorder/src/recorder_error.hpp"

struct AVCodecContext;
struct AVFormatContext;
struct AVPacket;
struct AVStream;

namespace screen_recorder {

class Mp4Muxer {
public:
    // Creates `path` (mode 0600, replacing a file there) and writes the header for one video
    // stream described by the opened encoder `enc`.
    [[nodiscard]] static RecResult<std::unique_ptr<Mp4Muxer>> open(const std::filesystem::path& path,
                                                                  const AVCodecContext* enc);
    ~Mp4Muxer();  // closes the file; without finish() it is left incomplete
    Mp4Muxer(const Mp4Muxer&) = delete;
    Mp4Muxer& operator=(const Mp4Muxer&) = delete;

    // Writes `pkt` as output frame number `packets_written()`.
    [[nodiscard]] RecStatus write(AVPacket* pkt);
    // Writes the trailer (the moov box) and closes the file.
    [[nodiscard]] RecStatus finish();

    [[nodiscard]] uint64_t packets_written() const { return packets_written_; }

private:
    Mp4Muxer() = default;
    AVFormatContext* oc_ = nullptr;
    AVStream* stream_ = nullptr;
    int fps_ = 1;
    uint64_t packets_written_ = 0;
    bool closed_ = false;
};

// The file a recording is written to until it is complete: "<output>.tmp" beside the output.
[[nodiscard]] std::filesystem::path staging_path(const std::filesystem::path& output);

// Flushes `staging` to disk and renames it over `output`.
[[nodiscard]] RecStatus commit_staged_file(const std::filesystem::path& staging, const std::filesystem::path& output);

}  // namespace screen_recorder
