// Cuts a 5 s clip out of the middle of a 1920×1080 30 fps H.264 file (a key frame every 2 s) by
// stream copy, and times it beside `ffmpeg -ss … -t 5 -c copy` cutting the same range in the
// same run, the two interleaved. Prints the median wall time of each and their ratio.
//
// The argument is the source's length in minutes (default 10); the file is made once with
// ffmpeg's test pattern (30 s repeated) and kept in the temporary folder.
//   ./build/bench/recording_clip_cut_bench 10

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "recording/clip_cut.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int minutes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const fs::path dir = fs::temp_directory_path();
    const fs::path source = dir / ("qrv-clip-bench-" + std::to_string(minutes) + "min.mp4");
    if (!fs::exists(source)) {
        // Thirty seconds encoded once, then repeated by stream copy to the full length.
        std::printf("making %d min source...\n", minutes);
        const fs::path piece = dir / "qrv-clip-bench-30s.mp4";
        const std::string make = "ffmpeg -v error -y -f lavfi -i testsrc=size=1920x1080:rate=30 -t 30"
                                 " -c:v libx264 -threads 2 -preset ultrafast -pix_fmt yuv420p -g 60 '" +
                                 piece.string() + "'";
        const std::string loop = "ffmpeg -v error -y -stream_loop " + std::to_string(minutes * 2 - 1) + " -i '" +
                                 piece.string() + "' -c copy '" + source.string() + "'";
        if (std::system(make.c_str()) != 0 || std::system(loop.c_str()) != 0) return 1;
        fs::remove(piece);
    }
    const double start_s = minutes * 30.0 + 0.5;  // the middle, off a key frame
    const uint32_t in_frame = static_cast<uint32_t>(start_s * 30.0);
    const uint32_t out_frame = in_frame + 5 * 30 - 1;
    const fs::path ours = dir / "qrv-clip-bench-ours.mp4";
    const fs::path theirs = dir / "qrv-clip-bench-ffmpeg.mp4";
    const std::string peer = "ffmpeg -v error -y -ss " + std::to_string(start_s) + " -i '" + source.string() +
                             "' -t 5 -c copy '" + theirs.string() + "'";

    std::vector<double> ours_s, peer_s;
    for (int round = 0; round < 7; ++round) {
        auto t0 = Clock::now();
        auto cut = recording::cut_clip(source, ours, {in_frame, out_frame, 30});
        auto t1 = Clock::now();
        if (!cut) {
            std::printf("cut failed: %s\n", cut.error().c_str());
            return 1;
        }
        if (std::system(peer.c_str()) != 0) return 1;
        auto t2 = Clock::now();
        ours_s.push_back(std::chrono::duration<double>(t1 - t0).count());
        peer_s.push_back(std::chrono::duration<double>(t2 - t1).count());
    }
    const double a = median(ours_s);
    const double b = median(peer_s);
    std::printf("source %d min 1080p (%.1f MB), 5 s clip from %.1f s\n", minutes,
                static_cast<double>(fs::file_size(source)) / 1e6, start_s);
    std::printf("stream-copy cut:     %.2f ms (clip %.2f MB)\n", a * 1e3, static_cast<double>(fs::file_size(ours)) / 1e6);
    std::printf("ffmpeg -ss -t -c copy: %.2f ms (clip %.2f MB)\n", b * 1e3,
                static_cast<double>(fs::file_size(theirs)) / 1e6);
    std::printf("ratio: %.2fx\n", a / b);
    fs::remove(ours);
    fs::remove(theirs);
    return 0;
}
