// The capture strip at 30, 300 and 3,000 pictures: the frame time of a settled strip with its
// thumbnails (beside an empty frame, in alternating rounds), and, with every picture only in the
// cloud while the cloud is unreachable, 120 simulated seconds of frames at 60 Hz: the loader
// threads started, the loads tried (cloud probes and lookups on this computer), the threads
// started while no probe was due, the seconds without any thread, and the frame time.
//
// Usage: ui_capture_strip_bench [pictures]   (without an argument: 30, 300 and 3000)

#include <imgui.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ui/capture_strip/loader.hpp"
#include "ui/capture_strip/strip.hpp"

namespace {

namespace cs = ui::capture_strip;
using Clock = std::chrono::steady_clock;

// Every picture only in the cloud, and the cloud unreachable.
class OfflineMedia final : public canvas_background::MediaSource {
public:
    util::Result<std::vector<uint8_t>> load_media_bytes(const std::string&, const std::optional<std::string>&,
                                                        const std::optional<std::string>& server_id,
                                                        std::string_view) const override {
        ++(server_id ? cloud_loads : local_loads);
        if (server_id) return util::fail("download: network unreachable");
        return util::fail("media not local and case not delivered yet");
    }
    bool is_cached(const std::string&) const override { return false; }
    bool in_media_outbox(const std::string&) const override { return false; }
    mutable std::atomic<int> cloud_loads{0};
    mutable std::atomic<int> local_loads{0};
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

cs::StripInputs inputs(const cs::StripCase& c) {
    cs::StripInputs in;
    in.open_case = &c;
    in.area_right = 1280.0f;
    in.area_top = 40.0f;
    in.area_bottom = 780.0f;
    in.backdrop_key = "bg-3";
    return in;
}

// Milliseconds of one whole frame around the body (begin, body, render).
double timed_frame(const std::function<void()>& body) {
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    const auto t0 = Clock::now();
    ImGui::NewFrame();
    body();
    ImGui::Render();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Mean and worst milliseconds per frame, strip and empty frames alternating.
void settled_frames(int n) {
    const cs::StripCase c = make_case(n);
    cs::CaptureStripState state;
    for (int i = 0; i < n; ++i) {
        const std::string id = "shot-" + std::to_string(i);
        state.thumbnails[id] = resources::TextureHandle(static_cast<uint32_t>(i + 1), 200, 112, id, {});
        state.requested.insert(id);
    }
    cs::StripInputs in = inputs(c);
    bool collapsed = false;
    const int rounds = 20, frames = 50;
    double strip_sum = 0, empty_sum = 0, strip_worst = 0, empty_worst = 0;
    for (int r = 0; r < rounds; ++r) {
        for (int pass = 0; pass < 2; ++pass) {
            for (int f = 0; f < frames; ++f) {
                in.now = Clock::now();
                const double ms = timed_frame([&] {
                    if (pass == 0) (void)cs::show(state, in, collapsed);
                });
                (pass == 0 ? strip_sum : empty_sum) += ms;
                double& worst = pass == 0 ? strip_worst : empty_worst;
                worst = std::max(worst, ms);
            }
        }
    }
    const double count = rounds * frames;
    std::printf("  settled, %d thumbnails: strip frame mean %.4f ms, worst %.3f ms; empty frame mean %.4f ms\n", n,
                strip_sum / count, strip_worst, empty_sum / count);
}

void offline(int n) {
    const cs::StripCase c = make_case(n);
    cs::CaptureStripState state;
    auto media = std::make_shared<OfflineMedia>();
    cs::StripInputs in = inputs(c);
    in.media = media;
    in.cloud_unreachable = true;
    bool collapsed = false;
    const auto start = Clock::now();
    const int seconds = 120;
    std::vector<int> per_second(seconds, 0);
    int probes = 0, threads_without_probe = 0;
    double sum = 0, worst = 0;
    for (int f = 0; f < seconds * 60; ++f) {
        in.now = start + std::chrono::microseconds(16667LL * f);
        const uint64_t threads_before = state.loader.threads_started();
        const int cloud_before = media->cloud_loads.load();
        const double ms = timed_frame([&] { (void)cs::show(state, in, collapsed); });
        sum += ms;
        worst = std::max(worst, ms);
        // The frame's loads end before the next frame (the fake fails at once).
        for (int w = 0; w < 20000 && state.loader.busy(); ++w) std::this_thread::sleep_for(std::chrono::microseconds(20));
        const int started = static_cast<int>(state.loader.threads_started() - threads_before);
        per_second[f / 60] += started;
        const bool probed = state.gate.closed && media->cloud_loads.load() > cloud_before;
        probes += probed;
        if (state.gate.closed && started > 0 && !probed && f > 2) threads_without_probe += started;
    }
    int total = 0, quiet = 0;
    for (int v : per_second) {
        total += v;
        quiet += v == 0;
    }
    std::printf("  offline, %d pictures, 120 s at 60 Hz: %d loader threads (%.3f per second), %d cloud loads "
                "(%d probes), %d local lookups, %d threads started between probes, %d of 120 s without a thread; "
                "frame mean %.4f ms, worst %.3f ms\n",
                n, total, total / 120.0, media->cloud_loads.load(), probes, media->local_loads.load(),
                threads_without_probe, quiet, sum / (seconds * 60), worst);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes = {30, 300, 3000};
    if (argc > 1) sizes = {std::max(1, std::atoi(argv[1]))};
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = {1280, 800};
    io.IniFilename = nullptr;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    std::printf("capture strip (targets at 3000 offline: no thread started between probes, frame <= 0.2 ms)\n");
    for (int n : sizes) {
        settled_frames(n);
        offline(n);
    }
    ImGui::DestroyContext();
    return 0;
}
