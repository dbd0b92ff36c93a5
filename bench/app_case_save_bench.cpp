// Saving a capture into the open case: a W × H screenshot with its background picture, through
// the application's save-to-case step. Prints the UI thread's time in that step (the frame's
// share: the capture entry, the payload, the case record and starting the job) and the save
// job's total time on its worker (PNG encoding with the caption, sealing and staging the pair,
// the mirror rows, the case outbox). The peer, run interleaved in the same process: the same
// two pictures encoded as PNG and written to plain files, nothing else.
// Everything lives in a fresh folder under TMPDIR (default /tmp); no account, so nothing is
// sent.
//   app_case_save_bench [width (default 1920)] [height (default 1080)] [rounds (default 5)]

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "cases/cloud_env.hpp"
#include "cases/crypto/seal.hpp"
#include "cases/crypto/sodium.hpp"
#include "cases/mirror/open.hpp"
#include "settings/store.hpp"
#include "util/atomic_file.hpp"
#include "util/image_encode.hpp"

namespace crypto = cases::crypto;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// A scope trace: dark grid with a bright curve, so PNG compresses it as it would a real one.
platform::CapturedImage trace(uint32_t w, uint32_t h, uint32_t seed, int32_t offset) {
    platform::CapturedImage img;
    img.width = w;
    img.height = h;
    img.offset = offset;
    img.rgba.assign(size_t{w} * h * 4, 0);
    std::mt19937 rng(seed);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = &img.rgba[(size_t{y} * w + x) * 4];
            const bool grid = x % 96 == 0 || y % 64 == 0;
            p[0] = grid ? 40 : 12;
            p[1] = grid ? 48 : 16;
            p[2] = grid ? 56 : 20;
            p[3] = 255;
        }
    }
    for (uint32_t x = 0; x < w; ++x) {
        const uint32_t y = h / 2 + static_cast<uint32_t>((rng() % 9)) + (x % 200 < 100 ? x % 100 : 100 - x % 100);
        for (uint32_t d = 0; d < 3 && y + d < h; ++d) {
            uint8_t* p = &img.rgba[(size_t{y + d} * w + x) * 4];
            p[0] = 250, p[1] = 210, p[2] = 60;
        }
    }
    return img;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const uint32_t w = argc > 1 ? static_cast<uint32_t>(std::stoul(argv[1])) : 1920;
    const uint32_t h = argc > 2 ? static_cast<uint32_t>(std::stoul(argv[2])) : 1080;
    const int rounds = argc > 3 ? std::stoi(argv[3]) : 5;

    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/qrv-case-save-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return 1;
    const fs::path root = pattern;
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);

    crypto::SecretKey key;
    crypto::random_bytes(key.data(), key.size());
    cases::CloudEnv env = cases::CloudEnv::system();
    env.account = [] { return std::optional<cases::api::CloudAccount>(); };
    env.seal = [key](crypto::ByteView b) { return std::optional<crypto::Bytes>(crypto::seal_with(key, b)); };
    env.unseal = [key](crypto::ByteView b) { return crypto::unseal_with(key, b); };
    env.media_key = [key] { return std::optional<crypto::SecretKey>(key); };
    const fs::path config = root / "config" / "Quorvalen" / "config";
    env.open_mirror = [key, config]() -> std::optional<cases::mirror::MirrorConnection> {
        static cases::mirror::MirrorOpenGuard guard;
        crypto::CaseDataKey k;
        k.state = crypto::DataKeyState::Loaded;
        k.key = key;
        return cases::mirror::open_mirror_in(config, k, guard);
    };
    cases::set_cloud_env(std::move(env));
    settings::update([](settings::Settings& s) { s.case_storage_mode = settings::CaseStorageMode::CloudSync; });

    app::App a(app::AppInputs{});
    auto conn = cases::cloud_env()->open_mirror();
    if (!conn) return 1;
    a.case_store.mirror->connection = std::move(*conn);
    a.case_state.current_case.emplace();
    a.case_state.current_case->case_uuid = "bench-case";
    a.case_state.current_case->plate = "ABC1D23";
    a.case_state.current_case->symptom = "Misfire";
    a.case_state.current_case->problem_uuid = "bench-problem";

    std::vector<double> ui_ms, job_ms, peer_ms;
    for (int r = 0; r < rounds; ++r) {
        auto shot = trace(w, h, 2 * r, -12);
        auto background = trace(w, h, 2 * r + 1, -12);
        {
            // The peer: the two pictures encoded and written, nothing else.
            const auto t = Clock::now();
            for (const auto* img : {&shot, &background}) {
                auto png = util::encode_png(img->rgba, img->width, img->height);
                if (!png) return 1;
                const fs::path file = root / ("peer-" + std::to_string(r) + (img == &shot ? "-a.png" : "-b.png"));
                if (!util::write_file_atomic(file, std::string_view(reinterpret_cast<const char*>(png->data()), png->size()), 0600)) {
                    return 1;
                }
            }
            peer_ms.push_back(ms_since(t));
        }
        const auto t = Clock::now();
        const auto ids = a.save_to_case(app::SaveRequest{.screenshot = std::move(shot),
                                                         .background = std::move(background),
                                                         .updated = true,
                                                         .first_vector_capture = true});
        ui_ms.push_back(ms_since(t));
        if (!ids || a.case_state.save_jobs.empty()) return 1;
        app::RunningSave running = std::move(a.case_state.save_jobs.back());
        a.case_state.save_jobs.pop_back();
        const auto outcome = running.job.wait_for(std::chrono::minutes(2));
        job_ms.push_back(ms_since(t));
        if (!outcome || !*outcome || (*outcome)->error) {
            std::fprintf(stderr, "save failed\n");
            return 1;
        }
        (void)a.capture.saved_media.media_ids.try_recv();
        (void)a.capture.saved_media.images.try_recv();
    }
    std::printf("case save %ux%u with background, %d rounds (median)\n", w, h, rounds);
    std::printf("  UI thread in the save step: %8.3f ms\n", median(ui_ms));
    std::printf("  save job total:             %8.1f ms\n", median(job_ms));
    std::printf("  peer (encode + write only): %8.1f ms\n", median(peer_ms));
    std::printf("  job / peer:                 %8.2f\n", median(job_ms) / std::max(median(peer_ms), 1e-9));
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
