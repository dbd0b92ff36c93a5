#pragma once
// Small video files for tests, made by the ffmpeg program from its test pattern (every frame
// differs: a counter and moving bars), and single frames ffmpeg decodes from them as the
// oracle that decoded pictures are compared with.

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "recording/video_frame_slot.hpp"

namespace test_support {

inline bool ffmpeg_available() { return std::system("ffmpeg -version >/dev/null 2>&1") == 0; }

// Writes an H.264 MP4 of `seconds` at `fps` and `width` × `height` to `path`; false on failure.
inline bool make_test_video(const std::filesystem::path& path, double seconds, int fps, int width, int height,
                            const std::string& extra = "") {
    const std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc=duration=" + std::to_string(seconds) +
                            ":size=" + std::to_string(width) + "x" + std::to_string(height) + ":rate=" +
                            std::to_string(fps) + " -c:v libx264 -preset ultrafast -pix_fmt yuv420p " + extra + " '" +
                            path.string() + "' >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0 && std::filesystem::exists(path);
}

// The frame ffmpeg shows at `seconds`, as RGBA (width * height * 4 bytes); none on failure.
// With `scaled`, ffmpeg scales it to width × height (bilinear), else it has that size already.
inline std::optional<std::vector<uint8_t>> ffmpeg_frame_rgba(const std::filesystem::path& video, double seconds,
                                                             int width, int height, bool scaled = false) {
    const std::string scale =
        scaled ? " -vf scale=" + std::to_string(width) + ":" + std::to_string(height) + ":flags=bilinear" : "";
    const std::string cmd = "ffmpeg -v error -ss " + std::to_string(seconds) + " -i '" + video.string() +
                            "' -frames:v 1" + scale + " -f rawvideo -pix_fmt rgba - 2>/dev/null";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) return std::nullopt;
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4);
    const size_t got = std::fread(out.data(), 1, out.size(), p);
    ::pclose(p);
    if (got != out.size()) return std::nullopt;
    return out;
}

// What ffprobe prints for `args` (e.g. "-show_entries stream=time_base") about the first video
// stream of `video`, in the form "key=value" per line; empty on failure.
inline std::string ffprobe_video(const std::filesystem::path& video, const std::string& args) {
    const std::string cmd = "ffprobe -v error -select_streams v:0 " + args + " -of default=noprint_wrappers=1 '" +
                            video.string() + "' 2>/dev/null";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) return {};
    std::string out;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
    return out;
}

// A player's picture as RGBA rows top to bottom, whatever its layout.
inline std::vector<uint8_t> picture_rgba(const recording::VideoPicture& pic) {
    const size_t size = size_t(pic.width) * pic.height * 4;
    std::vector<uint8_t> out(pic.rgba.begin(), pic.rgba.begin() + static_cast<std::ptrdiff_t>(size));
    if (pic.layout == recording::PictureLayout::BgraTopDown) {
        for (size_t i = 0; i < size; i += 4) std::swap(out[i], out[i + 2]);
    }
    return out;
}

// Mean absolute difference of the colour channels of two RGBA pictures of equal size.
inline double mean_rgb_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return 1e9;
    uint64_t sum = 0;
    uint64_t n = 0;
    for (size_t i = 0; i < a.size(); i += 4) {
        for (size_t c = 0; c < 3; ++c) {
            sum += static_cast<uint64_t>(std::abs(int{a[i + c]} - int{b[i + c]}));
            ++n;
        }
    }
    return static_cast<double>(sum) / static_cast<double>(n);
}

}  // namespace test_support
