// Plays a 1920×1080 30 fps H.264 file as the canvas backdrop of the program's own window: the
// App is built as a start builds it and runs its whole frame (toolbars, canvas, scrub bar, the
// video drawn as the program draws it) in the real window host, which sleeps until the player's
// next picture wakes it. Beside it, in the same process run and interleaved with the playbacks
// (peer, ours, ours, peer, …), `ffmpeg -i file -f null -` decodes the same file. Printed: the
// CPU seconds per second of video of both, the frame time (median, p95, max) while playing, the
// decoding, pacing and conversion without the window, and the seek latency.
//
// Needs DISPLAY (an Xvfb gives Mesa's llvmpipe, the software renderer). The argument is the
// clip's length in seconds (default 10): 3, 30 and 300 show how the figures grow with it. The
// file is made once with ffmpeg's test pattern and kept in the temporary folder; the user's
// folders point into a fresh temporary folder, removed at the end.
//   ./build/bench/app_video_playback_bench 30 [rounds, default 2]

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "main/window_host.hpp"
#include "recording/native_player.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double cpu_of(const rusage& r) {
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}
double self_cpu() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return cpu_of(r);
}
double children_cpu() {
    rusage r{};
    getrusage(RUSAGE_CHILDREN, &r);
    return cpu_of(r);
}
double thread_cpu() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}
double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}
double median(const std::vector<double>& v) { return percentile(v, 0.5); }

// CPU seconds of `ffmpeg -i file -f null -` (all its threads).
double ffmpeg_decode_cpu(const fs::path& file) {
    const double before = children_cpu();
    const std::string cmd = "ffmpeg -v error -nostdin -i '" + file.string() + "' -f null - >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return -1.0;
    return children_cpu() - before;
}

// The App's frame, then the bench's script.
class Handler final : public app::FrameHandler {
public:
    using Script = std::function<void(app::App&, app::FrameContext&)>;
    Handler(std::unique_ptr<app::FrameHandler> app, Script script) : app_(std::move(app)), script_(std::move(script)) {}
    void update(app::FrameContext& f) override {
        app_->update(f);
        script_(*static_cast<app::App*>(app_.get()), f);
    }
    [[nodiscard]] std::array<float, 4> clear_color() const override { return app_->clear_color(); }
    [[nodiscard]] std::optional<app::PixelRectI> draw_first() override { return app_->draw_first(); }

private:
    std::unique_ptr<app::FrameHandler> app_;
    Script script_;
};

struct Playback {
    double cpu = 0.0;   // the whole process
    double ui = 0.0;    // the UI thread
    double wall = 0.0;
    uint64_t pictures = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;
    const fs::path file = fs::temp_directory_path() / ("qrv-bench-1080p30-" + std::to_string(seconds) + "s.mp4");
    if (!fs::exists(file)) {
        std::printf("making %s ...\n", file.c_str());
        const std::string cmd = "ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=size=1920x1080:rate=30 -t " +
                                std::to_string(seconds) + " -c:v libx264 -preset veryfast -pix_fmt yuv420p '" +
                                file.string() + ".part.mp4' && mv '" + file.string() + ".part.mp4' '" + file.string() + "'";
        if (std::system(cmd.c_str()) != 0) {
            std::fprintf(stderr, "ffmpeg could not make the file\n");
            return 1;
        }
    }
    const fs::path home = fs::temp_directory_path() / ("qrv-playback-bench-" + std::to_string(getpid()));
    fs::create_directories(home);
    for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        setenv(v, (home / v).c_str(), 1);
    }

    // The sides in order: peer, ours, ours, peer, peer, ours, …
    std::vector<bool> ours_order;
    for (int i = 0; i < 2 * rounds; ++i) ours_order.push_back(i % 4 == 1 || i % 4 == 2);
    size_t turn = 0;
    std::vector<double> peer_cpu;
    std::vector<Playback> plays;
    std::vector<double> frame_ms;
    std::vector<double> seek_ms;
    bool timing = false;
    bool software = false;
    recording::PictureFormat format;

    enum class Phase { Opening, Turn, Playing, Seeking } phase = Phase::Opening;
    Playback current;
    double cpu0 = 0, ui0 = 0;
    Clock::time_point wall0;
    uint64_t first_serial = 0;
    uint32_t seen = 0;
    std::mt19937 rng(7);
    int seeks = 0;
    Clock::time_point seek_t0;
    uint64_t seek_before = 0;
    bool seek_wait = false;

    qrv_main::WindowOptions options;
    options.title = "video playback bench";
    options.inner_size = std::array<float, 2>{1280.0f, 800.0f};
    options.outer_pos = std::array<float, 2>{0.0f, 0.0f};
    options.on_frame_presented = [&](Clock::time_point began) {
        if (timing) frame_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - began).count());
    };
    auto script = [&](app::App& a, app::FrameContext& f) {
        using namespace std::chrono_literals;
        auto& bg = a.video.background;
        if (!bg.player) {
            f.request_repaint_after(20ms);
            return;
        }
        recording::NativePlayer& player = *bg.player;
        const uint32_t last = player.frame_count() - 1;
        switch (phase) {
            case Phase::Opening:  // the first picture shown and the thumbnails made
                f.request_repaint_after(20ms);
                if (!bg.picture.ready() || !bg.extractor || !bg.extractor->finished()) break;
                software = a.video.software_renderer;
                phase = Phase::Turn;
                break;
            case Phase::Turn:
                if (turn == ours_order.size()) {
                    phase = Phase::Seeking;
                    f.request_repaint_after(1ms);
                    break;
                }
                if (!ours_order[turn++]) {
                    peer_cpu.push_back(ffmpeg_decode_cpu(file));  // the window waits meanwhile
                    f.request_repaint_after(1ms);
                    break;
                }
                recording::native_player::seek_to_frame(player, 0);
                std::this_thread::sleep_for(300ms);  // the seek settles
                player.set_playing(true);
                current = {};
                first_serial = bg.picture.picture().serial;
                seen = 0;
                cpu0 = self_cpu();
                ui0 = thread_cpu();
                wall0 = Clock::now();
                timing = true;
                phase = Phase::Playing;
                break;
            case Phase::Playing: {
                // Frames come when the player's pictures wake the window; one second more at most.
                f.request_repaint_after(1s);
                const uint32_t now = player.current_frame();
                const bool looped = now + 5 < seen;
                seen = std::max(seen, now);
                if (!looped && seen < last && seconds_since(wall0) < seconds + 5.0) break;
                current.wall = seconds_since(wall0);
                current.cpu = self_cpu() - cpu0;
                current.ui = thread_cpu() - ui0;
                current.pictures = bg.picture.picture().serial - first_serial;
                timing = false;
                player.set_playing(false);
                plays.push_back(current);
                format = {bg.picture.picture().width, bg.picture.picture().height, bg.picture.picture().layout};
                phase = Phase::Turn;
                f.request_repaint_after(1ms);
                break;
            }
            case Phase::Seeking:  // paused seeks: from the request to the sought picture uploaded
                if (seek_wait) {
                    if (bg.picture.picture().serial == seek_before && seconds_since(seek_t0) < 10.0) {
                        // The sought picture wakes the window, as in the program: frames drawn
                        // meanwhile would take CPU from the decoding that is measured.
                        f.request_repaint_after(1s);
                        break;
                    }
                    seek_ms.push_back(seconds_since(seek_t0) * 1000.0);
                    seek_wait = false;
                    std::this_thread::sleep_for(100ms);  // the previous request settles
                    f.request_repaint_after(1ms);
                    break;
                }
                f.request_repaint_after(1ms);
                if (seeks++ == 20) {
                    f.close();
                    break;
                }
                seek_before = bg.picture.picture().serial;
                seek_t0 = Clock::now();
                recording::native_player::seek_to_frame(player, std::uniform_int_distribution<uint32_t>(0, last)(rng));
                seek_wait = true;
                break;
        }
    };
    const auto end = qrv_main::run_window(
        options,
        [&](const app::CreationContext& c, app::AppInputs in) -> util::Result<std::unique_ptr<app::FrameHandler>> {
            auto made = app::app_factory()(c, std::move(in));
            if (!made) return std::unexpected(made.error());
            auto* a = dynamic_cast<app::App*>(made->get());
            if (a == nullptr) return util::fail("not the application");
            a->startup.splash_active = false;
            a->startup.language_prompt.open = false;
            a->open_video_file(file, 0, 30);
            return std::make_unique<Handler>(std::move(*made), script);
        },
        app::AppInputs{});
    if (end.kind != qrv_main::RunEndKind::Closed || plays.empty()) {
        std::fprintf(stderr, "the window run failed: %s\n", end.text.c_str());
        fs::remove_all(home);
        return 1;
    }

    // The same playback without the window: decoding, pacing and conversion to the format the
    // window asked for, so that the share of the upload and the frame shows.
    double bare_cpu = 0.0;
    double bare_wall = 0.0;
    {
        auto player = recording::native_player::start(file, 0, 30);
        if (!player) return 1;
        player->set_visible(true);
        player->set_picture_format(format);
        recording::VideoPicture pic;
        const uint32_t last = player->frame_count() - 1;
        const double c0 = self_cpu();
        const auto w0 = Clock::now();
        player->set_playing(true);
        uint32_t top = 0;
        while (seconds_since(w0) < seconds + 5.0) {
            player->shared().pictures.take_newer(pic);
            const uint32_t now = player->current_frame();
            if (now + 5 < top) break;
            top = std::max(top, now);
            if (top >= last) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        bare_wall = seconds_since(w0);
        bare_cpu = self_cpu() - c0;
        player->set_playing(false);
    }
    fs::remove_all(home);

    std::vector<double> ours_rate, ui_rate, peer_rate;
    uint64_t pictures = 0;
    double wall = 0;
    for (const Playback& p : plays) {
        ours_rate.push_back(p.cpu / p.wall);
        ui_rate.push_back(p.ui / p.wall);
        pictures += p.pictures;
        wall += p.wall;
    }
    for (const double c : peer_cpu) peer_rate.push_back(c / seconds);
    const double peer = median(peer_rate);
    const double ours = median(ours_rate);
    std::printf("file: %s (%d s, 1920x1080, 30 fps, H.264), software decoding; renderer: %s\n", file.c_str(), seconds,
                software ? "software (pictures at the displayed size, copied 1:1)" : "GPU (the video's own size, scaled)");
    std::printf("pictures: %ux%u %s\n", format.width, format.height,
                format.layout == recording::PictureLayout::BgraTopDown ? "BGRA top-down" : "RGBA top-down");
    std::printf("ffmpeg -f null decode: %.3f CPU s per video second (median of %zu runs:", peer, peer_rate.size());
    for (const double r : peer_rate) std::printf(" %.3f", r);
    std::printf(")\n");
    std::printf("playback in the program's frame: %.3f CPU s per second (median of %zu runs:", ours, ours_rate.size());
    for (const double r : ours_rate) std::printf(" %.3f", r);
    std::printf("), UI thread %.3f; %.1f pictures per second\n", median(ui_rate), double(pictures) / wall);
    std::printf("ratio playback / ffmpeg: %.2fx (target <= 2x)\n", peer > 0 ? ours / peer : 0.0);
    std::printf("playback without the window (decode, pace, convert): %.3f CPU s per second, %.2fx ffmpeg\n",
                bare_cpu / bare_wall, peer > 0 ? bare_cpu / bare_wall / peer : 0.0);
    std::printf("frame time while playing: median %.2f ms (target < 8), p95 %.2f ms, max %.2f ms (%zu frames)\n",
                median(frame_ms), percentile(frame_ms, 0.95), percentile(frame_ms, 1.0), frame_ms.size());
    std::printf("seek latency: median %.1f ms, p95 %.1f ms, max %.1f ms (%zu seeks)\n", median(seek_ms),
                percentile(seek_ms, 0.95), percentile(seek_ms, 1.0), seek_ms.size());
    return 0;
}
