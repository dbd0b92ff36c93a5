// Opening a cached diagnostic while media wait in the media outbox, as after a large restore that
// has not gone out yet: the program's frame (in a GUI context without a window) opens the
// diagnostic, shows the cached copy, and takes the copy its refresh fetched from the fake cloud
// on 127.0.0.1 (a newer one every round, so that every round ends with it on the canvas). The
// refresh's worker asks whether local changes of the case wait to be sent; the frame only takes
// its answer. Measured with 0 media waiting and with N waiting (items of other cases, written
// into the outbox folder as another process of the program leaves them), in blocks that take
// turns, so that a machine busy with other work weighs on both alike: the outbox folder is
// swapped for the other one (an empty one, or the one holding the N items) by one rename between
// blocks. Printed: the time from the open to the refreshed copy on the canvas, the first open
// after a swap (which reads the folder again) apart from the rest; the worker's question alone
// (has_media_for, once the folder is known); and what the frame's thread read meanwhile: meta
// files of the outbox, and read calls of that thread (/proc/thread-self/io, syscr), both per
// open. An open of a diagnostic the cloud knows kicks the drains and a count of the outboxes
// behind it, on workers; each open waits until that work of the one before has ended (its time
// is printed too), so that the open's own time is measured.
//
// Usage: app_open_waiting_media_bench [N (default 20,000)] [rounds of each (default 30)]
//                                     [rounds a block (default 5)]
//   10x and 100x: 200000 and 2000000 (the folder then holds twice as many files).
// The folders live in a fresh folder under TMPDIR (default /tmp), removed at the end.

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app/app.hpp"
#include "cases/cloud_env.hpp"
#include "cases/crypto/sodium.hpp"
#include "cases/media/media_side_install.hpp"
#include "cases/media/outbox.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/sync/drain_gate.hpp"
#include "cases/sync/media_side.hpp"
#include "cases/sync/outbox_scan.hpp"
#include "i18n/messages.hpp"
#include "support/crash_child_env.hpp"
#include "support/fake_cloud.hpp"
#include "support/headless_imgui.hpp"
#include "support/private_home.hpp"

namespace fs = std::filesystem;
namespace crypto = cases::crypto;

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Read calls this thread has made.
uint64_t thread_read_calls() {
    std::ifstream io("/proc/thread-self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "syscr:") return value;
    }
    return 0;
}

cases::CaseDetail diagnostic(std::string conclusion) {
    cases::CaseDetail d;
    d.client_uuid = "bench-case";
    d.external_id = "srv-bench";
    d.status = "saved";
    d.plate = "BEN0A00";
    d.conclusion = std::move(conclusion);
    return d;
}

// N items of other cases, three to a case, as the outbox folder holds them: the meta file and
// the data file (its bytes are not read by anything measured here).
bool fill_outbox(size_t n) {
    auto dir = cases::media_outbox::dir();
    if (!dir) return false;
    for (size_t i = 0; i < n; ++i) {
        const cases::MediaMeta m{fmt::format("waiting-{}", i), fmt::format("restored-{}", i / 3), "cap", "screenshot",
                                 "image/png", std::nullopt};
        std::ofstream(*dir / (m.media_client_uuid + ".png"), std::ios::binary) << "sealed";
        std::ofstream meta(*dir / (m.media_client_uuid + ".json"), std::ios::binary);
        meta << cases::MediaMeta::to_json(m);
        if (!meta) return false;
    }
    return true;
}

struct Figures {
    std::vector<double> first_ms;  // the first open after each swap of the folder
    std::vector<double> open_ms;
    int opens = 0;
    uint64_t meta_reads = 0;  // on the frame's thread, all opens
    uint64_t read_calls = 0;  // of the frame's thread, all opens, less what the counting itself reads
    std::vector<double> question_ms;
    std::vector<double> settle_ms;  // from the copy on the canvas until the work the open kicked ended

    [[nodiscard]] double median() const { return median_of(open_ms); }
    [[nodiscard]] double first_median() const { return median_of(first_ms); }
    [[nodiscard]] double question_median() const { return median_of(question_ms); }
    [[nodiscard]] double settle_median() const { return median_of(settle_ms); }
    static double median_of(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
};

class Bench {
public:
    explicit Bench(test_support::FakeCloud& cloud) : cloud_(cloud), gui_({1600.0f, 900.0f}), app_(app::AppInputs{}) {
        app_.toolbar.context.upload = [](std::string name, const resources::RgbaImage& image) {
            return std::optional<resources::TextureHandle>(
                resources::TextureHandle(1, image.width, image.height, std::move(name), {}));
        };
        auto mirror = cases::cloud_env()->open_mirror();
        if (mirror) app_.case_store.mirror->connection = std::move(*mirror);
        for (int i = 0; i < 5; ++i) frame();  // fonts, windows
    }

    // `rounds` opens after a first one, which is counted apart.
    void run(Figures& f, int rounds) {
        const uint64_t calibrate = thread_read_calls();
        const uint64_t counting = thread_read_calls() - calibrate;  // what one count reads
        for (int r = 0; r <= rounds; ++r) {
            const std::string conclusion = fmt::format("round {}", ++round_);
            cloud_.put_case_detail("srv-bench", diagnostic(conclusion).to_json());
            const uint64_t reads0 = cases::media_outbox::meta_files_read_on_this_thread();
            const uint64_t calls0 = thread_read_calls();
            const auto t0 = Clock::now();
            app_.open_case("srv-bench");
            while (!(app_.case_state.current_case && app_.case_state.current_case->conclusion == conclusion)) {
                frame();
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            const auto shown = Clock::now();
            const double took = ms(shown - t0);
            const uint64_t calls = thread_read_calls() - calls0;
            // What the open starts behind it (the drains and the outbox count it kicks) ends
            // before the next open; the frames go on meanwhile.
            while (cases::sync::drain_passes_running() > 0 || cases::sync::outbox_scans_outstanding() > 0 ||
                   ms(Clock::now() - shown) < 5.0) {
                frame();
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            f.settle_ms.push_back(ms(Clock::now() - shown));
            f.read_calls += calls > counting ? calls - counting : 0;
            f.meta_reads += cases::media_outbox::meta_files_read_on_this_thread() - reads0;
            ++f.opens;
            if (r == 0) f.first_ms.push_back(took);
            else f.open_ms.push_back(took);
        }
    }

    void frame() {
        app::FrameContext ctx(nullptr, Clock::now(), 0.016, index_++, false);
        app::FrameInput input;
        input.time = time_;
        input.delta = 0.016;
        input.canvas.time = time_;
        input.canvas.delta_time = 0.016f;
        input.canvas.window_size = {1600.0f, 900.0f};
        input.canvas.pointer = interaction::PointF{800.0f, 450.0f};
        input.viewport_size = {1600.0f, 900.0f};
        gui_.frame([&] { app_.run_frame(ctx, input); });
        time_ += 0.016;
    }

private:
    test_support::FakeCloud& cloud_;
    test_support::HeadlessImGui gui_;
    app::App app_;
    uint64_t index_ = 0;
    double time_ = 1.0;
    int round_ = 0;
};

// The worker's question alone, on a thread of its own, after the opens.
void time_question(Figures& f, int rounds) {
    std::thread([&] {
        auto side = cases::sync::media_side();
        for (int i = 0; i < rounds; ++i) {
            const auto t0 = Clock::now();
            (void)side->has_media_for("bench-case");
            f.question_ms.push_back(ms(Clock::now() - t0));
        }
    }).join();
}

// Swaps the two folders by one rename; false when the file system cannot.
bool swap_folders(const fs::path& a, const fs::path& b) {
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

void print(const char* what, const Figures& f) {
    std::printf("%-22s first open after a swap: median %8.2f ms | open median %7.2f ms | worker's question median %7.4f ms"
                " | frame thread per open: %.1f meta files, %.1f read calls | kicked work after the open: median %8.2f ms\n",
                what, f.first_median(), f.median(), f.question_median(),
                f.opens > 0 ? static_cast<double>(f.meta_reads) / f.opens : 0.0,
                f.opens > 0 ? static_cast<double>(f.read_calls) / f.opens : 0.0, f.settle_median());
}

}  // namespace

int main(int argc, char** argv) {
    const size_t n = argc > 1 ? static_cast<size_t>(std::max(1L, std::atol(argv[1]))) : 20'000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 30;
    const int block = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;

    // A private configuration, data and cache folder, removed at the end.
    const test_support::PrivateHome home;
    crypto::ensure_sodium();
    i18n::messages::set_locale("en");

    int status = 0;
    {
        test_support::FakeCloud cloud(100'000);
        crypto::SecretKey key;
        crypto::random_bytes(key.data(), key.size());
        cases::CloudEnv env = test_support::keyed_cloud_env(key);
        const std::string base = cloud.base_url();
        env.account = [base] { return cases::api::CloudAccount{base, "bench-token"}; };
        cases::set_cloud_env(std::move(env));
        cases::media::install_media_side();
        {
            auto db = cases::cloud_env()->open_mirror();
            if (!db || !cases::mirror::upsert_case_detail(*db, diagnostic("cached"))) {
                std::fprintf(stderr, "the mirror could not be written\n");
                return 1;
            }
        }

        Bench bench(cloud);
        // The N items are written into the outbox folder, which is then swapped for an empty
        // one: the blocks of 0 waiting take turns with those of N waiting.
        const auto f0 = Clock::now();
        const auto outbox = cases::media_outbox::dir();
        const fs::path other = outbox ? outbox->parent_path() / "bench-other-outbox" : fs::path();
        std::error_code made;
        if (!outbox || !fill_outbox(n) || !fs::create_directory(other, made) || !swap_folders(*outbox, other)) {
            std::fprintf(stderr, "the outbox could not be filled and swapped\n");
            status = 1;
        } else {
            const double fill_s = std::chrono::duration<double>(Clock::now() - f0).count();
            Figures none, waiting;
            const int blocks = (rounds + block - 1) / block;
            for (int b = 0; b < blocks && status == 0; ++b) {
                const int in_block = std::min(block, rounds - b * block);
                for (Figures* f : {&none, &waiting}) {
                    if (b > 0 || f == &waiting) {
                        if (!swap_folders(*outbox, other)) {
                            std::fprintf(stderr, "the outbox folders could not be swapped\n");
                            status = 1;
                            break;
                        }
                    }
                    bench.run(*f, in_block);
                    time_question(*f, in_block);
                }
            }
            std::printf("open of a cached diagnostic, %d rounds of each in blocks of %d taking turns, each block after"
                        " a first open; %zu media of other cases waiting (written in %.1f s)\n",
                        rounds, block, n, fill_s);
            print("0 media waiting:", none);
            print(fmt::format("{} media waiting:", n).c_str(), waiting);
            std::printf("ratio (waiting / none): first open after a swap %.2f, open median %.2f, question median %.2f\n",
                        none.first_median() > 0 ? waiting.first_median() / none.first_median() : 0.0,
                        none.median() > 0 ? waiting.median() / none.median() : 0.0,
                        none.question_median() > 0 ? waiting.question_median() / none.question_median() : 0.0);
        }
    }
    return status;
}
