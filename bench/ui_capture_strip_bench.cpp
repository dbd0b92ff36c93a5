// The capture strip: the frame time of a settled strip with its thumbnails (beside an empty
// frame, in alternating rounds), and the loader threads started per second while every
// capture's picture is unavailable because the cloud is unreachable — with the growing pause
// between attempts, beside the same strip retrying an unavailable picture as soon as it comes
// round again (no pause), in alternating runs.
//
// Usage: ui_capture_strip_bench [size multiplier, default 1: 30 captures; 10: 300; 100: 3000]

#include <imgui.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ui/capture_strip.hpp"
#include "ui/capture_strip_loader.hpp"

namespace {

namespace cs = ui::capture_strip;
using Clock = std::chrono::steady_clock;

class OfflineMedia final : public canvas_background::MediaSource {
public:
    util::Result<std::vector<uint8_t>> load_media_bytes(const std::string&, const std::optional<std::string>&,
                                                        const std::optional<std::string>&,
                                                        std::string_view) const override {
        ++loads;
        return util::fail("network: unreachable");
    }
    bool is_cached(const std::string&) const override { return false; }
    bool in_media_outbox(const std::string&) const override { return false; }
    mutable std::atomic<int> loads{0};
};

cs::StripCase make_case(int n) {
    cs::StripCase c;
    c.case_client_uuid = "case-1";
    c.server_id = "ext-1";
    for (int i = 0; i < n; ++i) {
        const std::string id = std::to_string(i);
        c.items.push_back(cs::strip_item("cap-" + id, "shot-" + id, "bg-" + id));
    }
    return c;
}

void frame(const std::function<void()>& body) {
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    body();
    ImGui::Render();
}

// Mean and worst milliseconds per frame, strip and empty frames alternating.
void frame_times(int n) {
    cs::StripCase c = make_case(n);
    cs::CaptureStripState state;
    for (int i = 0; i < n; ++i) {
        const std::string id = "shot-" + std::to_string(i);
        state.thumbnails[id] = resources::TextureHandle(static_cast<uint32_t>(i + 1), 200, 112, id, {});
        state.requested.insert(id);
    }
    cs::StripInputs in;
    in.open_case = &c;
    in.area_right = 1280.0f;
    in.area_top = 40.0f;
    in.area_bottom = 780.0f;
    in.backdrop_key = "bg-3";
    bool collapsed = false;
    const int rounds = 20, frames = 50;
    double strip_sum = 0, empty_sum = 0, strip_worst = 0, empty_worst = 0;
    for (int r = 0; r < rounds; ++r) {
        for (int pass = 0; pass < 2; ++pass) {
            for (int f = 0; f < frames; ++f) {
                in.now = Clock::now();
                const auto t0 = Clock::now();
                frame([&] {
                    if (pass == 0) (void)cs::show(state, in, collapsed);
                });
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                (pass == 0 ? strip_sum : empty_sum) += ms;
                double& worst = pass == 0 ? strip_worst : empty_worst;
                worst = std::max(worst, ms);
            }
        }
    }
    const double count = rounds * frames;
    std::printf("frame with the strip, %d thumbnails: mean %.3f ms, worst %.3f ms\n", n, strip_sum / count, strip_worst);
    std::printf("empty frame (peer):               mean %.3f ms, worst %.3f ms\n", empty_sum / count, empty_worst);
}

// Loader threads per simulated second over 120 s of frames at 60 Hz with the cloud unreachable.
struct ThreadFigures {
    int total = 0;
    int busiest_second = 0;
    int quiet_seconds = 0;  // seconds in which no thread started
};

ThreadFigures offline_threads(int n, bool pause_between_attempts) {
    cs::StripCase c = make_case(n);
    cs::CaptureStripState state;
    auto media = std::make_shared<OfflineMedia>();
    const cs::LoadCase load_case{c.case_client_uuid, c.server_id};
    const auto start = Clock::now();
    const int seconds = 120;
    std::vector<int> per_second(seconds, 0);
    for (int f = 0; f < seconds * 60; ++f) {
        const auto now = start + std::chrono::microseconds(16667LL * f);
        // The result of the load in flight (the fake fails at once; wait for its thread).
        for (int w = 0; w < 200 && state.loader; ++w) {
            cs::take_load_result(state, now, true);
            if (state.loader) std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        if (!pause_between_attempts) state.retry_at.clear();
        const int before = media->loads.load();
        for (const cs::StripItem& item : c.items) (void)cs::schedule_load(state, item.media_uuid, load_case, media, now);
        // The thread counts as started when it was made in this frame.
        if (state.loader) {
            for (int w = 0; w < 2000 && media->loads.load() == before; ++w) {
                std::this_thread::sleep_for(std::chrono::microseconds(20));
            }
        }
        per_second[f / 60] += media->loads.load() - before;
    }
    ThreadFigures out;
    for (int v : per_second) {
        out.total += v;
        out.busiest_second = std::max(out.busiest_second, v);
        if (v == 0) ++out.quiet_seconds;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const int multiplier = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    const int n = 30 * multiplier;
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = {1280, 800};
    io.IniFilename = nullptr;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);

    frame_times(n);
    const int offline_items = n;
    for (int run = 0; run < 2; ++run) {
        for (bool pause : {true, false}) {
            const ThreadFigures t = offline_threads(offline_items, pause);
            std::printf("%s, %d pictures unavailable for 120 s: %d loader threads, %.2f per second, busiest second %d, "
                        "%d of 120 seconds without a thread\n",
                        pause ? "pause doubling 1 s to 30 s" : "retry when reached (peer)", offline_items, t.total,
                        t.total / 120.0, t.busiest_second, t.quiet_seconds);
        }
    }
    ImGui::DestroyContext();
    return 0;
}
