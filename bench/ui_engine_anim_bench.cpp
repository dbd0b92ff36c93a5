// The engine animation: time to its first frame with a cold and with a warm frame cache (both
// embedded GIFs built, a four-cylinder reader made, the first strip composed), beside decoding
// the same two GIFs with giflib alone (DGifSlurp, no compositing or compression), in alternating
// rounds; then the CPU the render thread and a 60 Hz consumer standing in for the UI use per
// second of playing, at the slowest and the fastest speed.
//
// Usage: ui_engine_anim_bench [seconds of playing per speed, default 3]

#include <gif_lib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "resources/embedded.hpp"
#include "ui/animation/native_anim.hpp"
#include "util/engine_frames.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace gr = util::gif_reader;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::span<const uint8_t> asset(std::string_view name) {
    const auto file = resources::get_asset(name);
    if (!file) {
        std::fprintf(stderr, "%.*s is not embedded\n", static_cast<int>(name.size()), name.data());
        std::exit(1);
    }
    return file->contents;
}

gr::EngineGifSource source(const std::filesystem::path& folder) {
    return {[](std::string_view name) -> std::optional<std::span<const uint8_t>> { return asset(name); },
            gr::EngineFrameCache(folder, "bench")};
}

// Both stores, a reader for 1-3-4-2 and its first strip: what opening the window waits for.
double first_frame_ms(const gr::EngineGifSource& src) {
    const auto t0 = Clock::now();
    auto main = gr::decode_engine_gif(gr::kEngineGif, src);
    auto other = gr::decode_engine_gif(gr::kEngineGifOther, src);
    if (!main || !other) std::exit(2);
    auto reader = gr::GifReader::from_stores(std::make_shared<const gr::FrameStore>(std::move(*main)),
                                             std::make_shared<const gr::FrameStore>(std::move(*other)), 4,
                                             "1, 3, 4, 2", 1);
    if (!reader || !gr::frame_for_angle(*reader, 0)) std::exit(3);
    return ms_since(t0);
}

int read_mem(GifFileType* gif, GifByteType* buf, int n) {
    auto* in = static_cast<std::pair<std::span<const uint8_t>, size_t>*>(gif->UserData);
    const size_t k = std::min(static_cast<size_t>(n), in->first.size() - in->second);
    std::memcpy(buf, in->first.data() + in->second, k);
    in->second += k;
    return static_cast<int>(k);
}

double giflib_only_ms() {
    const auto t0 = Clock::now();
    for (const auto name : {gr::kEngineGif, gr::kEngineGifOther}) {
        std::pair<std::span<const uint8_t>, size_t> in{asset(name), 0};
        int err = 0;
        GifFileType* gif = DGifOpen(&in, read_mem, &err);
        if (gif == nullptr || DGifSlurp(gif) != GIF_OK) std::exit(4);
        DGifCloseFile(gif, &err);
    }
    return ms_since(t0);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Plays for `seconds` at `rpm` with a consumer taking frames at 60 Hz as the UI does; returns
// CPU seconds per wall second and frames shown per second.
std::pair<double, double> playing(const gr::EngineGifSource& src, double rpm, double seconds) {
    auto main = gr::decode_engine_gif(gr::kEngineGif, src);
    auto other = gr::decode_engine_gif(gr::kEngineGifOther, src);
    auto reader = gr::GifReader::from_stores(std::make_shared<const gr::FrameStore>(std::move(*main)),
                                             std::make_shared<const gr::FrameStore>(std::move(*other)), 4,
                                             "1, 3, 4, 2", 1);
    const auto font = resources::get_asset("fonts/DejaVuSans.ttf");
    auto w = ui::native_anim::anim_child_window_create(rpm, std::move(*reader),
                                                       {font ? font->contents : std::span<const uint8_t>{}, 1.0 / 60, {}});
    ui::native_anim::place(*w, {0, 0, 800, 390});
    std::vector<uint8_t> uploaded;
    uint64_t shown = 0;
    const double cpu0 = cpu_seconds();
    const auto t0 = Clock::now();
    auto next = t0;
    while (Clock::now() - t0 < std::chrono::duration<double>(seconds)) {
        next += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(next);
        ui::native_anim::AnimFrameBuffer& fb = *w->frame_buffer;
        std::lock_guard lock(fb.mutex);
        if (fb.valid && fb.generation != fb.taken_generation) {
            uploaded.assign(fb.pixels.begin(), fb.pixels.end());  // stands in for the texture upload
            fb.taken_generation = fb.generation;
            ++shown;
        }
    }
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double cpu = cpu_seconds() - cpu0;
    ui::native_anim::destroy_anim_child(*w);
    return {cpu / wall, static_cast<double>(shown) / wall};
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::max(0.5, std::atof(argv[1])) : 3.0;
    const auto folder = std::filesystem::temp_directory_path() / ("qrv-anim-bench-" + std::to_string(::getpid()));

    std::vector<double> cold, warm, peer;
    for (int round = 0; round < 3; ++round) {
        std::filesystem::remove_all(folder);
        cold.push_back(first_frame_ms(source(folder)));
        warm.push_back(first_frame_ms(source(folder)));
        peer.push_back(giflib_only_ms());
    }
    std::printf("first frame, cold cache : %8.1f ms (median of 3)\n", median(cold));
    std::printf("first frame, warm cache : %8.1f ms\n", median(warm));
    std::printf("giflib alone, both GIFs : %8.1f ms  (decode only: no compositing, compression or cache)\n",
                median(peer));

    for (const double rpm : {30.0, 1750.0}) {
        const auto [cpu, fps] = playing(source(folder), rpm, seconds);
        std::printf("playing at %6.0f rpm   : %5.1f%% of one core, %5.1f frames shown per second (%.1f s)\n", rpm,
                    cpu * 100.0, fps, seconds);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
