#pragma once
// Decodes the first video stream of a file, frame by frame, with FFmpeg (software decoding on
// the codec's own threads), seeks to key frames, and converts decoded frames to RGBA. One
// decoder belongs to one thread; the player and the thumbnail extractor each own theirs.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "recording/av_input.hpp"
#include "recording/video_frame_slot.hpp"
#include "util/result.hpp"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace recording {

// FFmpeg's converter to RGBA works in blocks of pixels and, for a width that is no multiple of
// its block, writes up to a block past the last pixel (32 bytes seen at 1000 × 600): a buffer
// that to_rgba or to_picture fills needs this much room beyond the picture.
inline constexpr size_t kRgbaTailRoom = 256;

// Makes `buf` hold w × h RGBA pixels, its storage kRgbaTailRoom bytes longer.
void size_rgba_buffer(std::vector<uint8_t>& buf, uint32_t w, uint32_t h);

class FrameDecoder {
public:
    // `threads`: decoding threads, 0 for as many as the codec likes.
    [[nodiscard]] static util::Result<std::unique_ptr<FrameDecoder>> open(const std::filesystem::path& path,
                                                                         int threads);
    ~FrameDecoder();
    FrameDecoder(const FrameDecoder&) = delete;
    FrameDecoder& operator=(const FrameDecoder&) = delete;

    [[nodiscard]] uint32_t width() const { return width_; }
    [[nodiscard]] uint32_t height() const { return height_; }

    // Goes to the key frame at or before `seconds`; the frames that follow come from there.
    util::Status seek(double seconds);
    // The next frame in presentation order: true with the frame in `frame()`, false at the end
    // of the stream, a failure on a read or decoding error.
    util::Result<bool> next();
    // The last frame `next` gave, and its time in seconds from the stream's start.
    [[nodiscard]] const AVFrame* frame() const { return frame_; }
    [[nodiscard]] double frame_seconds() const { return frame_seconds_; }

    // Converts the current frame to RGBA at `w` × `h` (rows `stride` bytes apart) into a buffer
    // with kRgbaTailRoom bytes to spare after the last row; `nearest` picks nearest-neighbour
    // scaling. False when there is no frame or the conversion fails.
    bool to_rgba(uint8_t* dst, int stride, uint32_t w, uint32_t h, bool nearest);

    // Keeps the current frame (a reference, no copy) as the one `to_picture` converts; it stays
    // through later `next` and `seek` calls until the next `keep_current`. False without a frame.
    bool keep_current();
    // Converts the kept frame into `out` (its buffer reused) at `format`'s size, the video's own
    // for 0 × 0, and in its layout. False when no frame is kept or the conversion fails.
    bool to_picture(VideoPicture& out, const PictureFormat& format);

private:
    FrameDecoder() = default;
    // Scales and converts `from` into the planes `to` (`w` × `h`, `pixel_format`) with the cached
    // context `sws`.
    static bool convert(SwsContext*& sws, const AVFrame* from, uint8_t* const to[4], const int strides[4], uint32_t w,
                        uint32_t h, int pixel_format, int flags);

    AvInput input_;
    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVFrame* kept_ = nullptr;
    SwsContext* sws_ = nullptr;
    // Scaling: first the planes, then unscaled to packed pixels (cheaper, and SIMD for any width).
    SwsContext* sws_planes_ = nullptr;
    AVFrame* scaled_ = nullptr;
    int stream_ = -1;
    double time_base_ = 0.0;
    int64_t start_pts_ = 0;
    double frame_seconds_ = 0.0;
    bool draining_ = false;
    bool has_frame_ = false;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
};

}  // namespace recording
