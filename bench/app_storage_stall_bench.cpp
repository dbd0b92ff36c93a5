// Frames while storage work runs, in two phases.
//
// The clip: a video clip is copied into the media cache the way the media drain keeps a clip on
// this computer (the copy holds the cache's index lock throughout), round after round, while a
// frame runs every 16 ms and asks what the program's frame asks of the storage every frame:
// whether the backdrop's media is in the cache or the outbox, and the cache usage line of the
// settings window. Each frame is timed twice, alternately: through the views the workers publish
// (ours), or through the index lock and an outbox listing (the peer, what the frame did before),
// one side per copy, the sides taking turns.
//
// The backup: a backup is imported, replacing the store, as the settings window's import does,
// while the program's own frame runs every 16 ms in a GUI context without a window: the settings
// window open on its data section (the cache usage line, the import's progress) and the case
// browser open on a vehicle, read again from the mirror every half second. The backup holds
// `cases` cases, each with two pictures and every fourth with a clip four times as large, `MiB`
// of sealed media in all.
//
// The longest frame is the figure that matters: a frame over 16 ms is a visible stall. Each
// phase ends with the frames of ours over 16 ms, longest first: the frame thread's CPU time,
// page faults and context switches in it, the machine's load, and its stack sampled every 2 ms
// after half of that (long_frame_probe.hpp), which tell a lock or disk wait from work done and
// from a thread preempted by a loaded machine. QRV_BENCH_PROBE_MS sets a lower threshold for
// these, to see what the frames that come close to 16 ms do.
//
// Usage: app_storage_stall_bench [clip size multiplier, default 1] [rounds, default 3]
//                                [backup MiB, default 1024] [backup cases, default 2000]
//   The clip is 20 MiB times the multiplier: 10 gives 200 MiB, 100 gives 2 GiB. A multiplier or
//   a backup size of 0 skips that phase.
// The configuration folder lives in a fresh folder under TMPDIR (default /tmp), removed at the end
// unless QRV_BENCH_KEEP is set (its debug.log tells why a step failed). QRV_BENCH_TRACE prints
// the start of every frame of the program over 16 ms.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "app/cases/media_source.hpp"
#include "app/cases/media_store.hpp"
#include "cases/backup/export.hpp"
#include "cases/backup/staged_media.hpp"
#include "cases/cloud_env.hpp"
#include "cases/crypto/seal.hpp"
#include "cases/crypto/sodium.hpp"
#include "cases/media/cache.hpp"
#include "cases/media/media_side_install.hpp"
#include "cases/media/outbox.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/mirror/case_rows.hpp"
#include "cases/mirror/open.hpp"
#include "cases/sync/media_drain.hpp"
#include "i18n/messages.hpp"
#include "long_frame_probe.hpp"
#include "platform/folders.hpp"
#include "settings/store.hpp"
#include "support/crash_child_env.hpp"
#include "support/headless_imgui.hpp"
#include "ui/settings/dialog_state.hpp"
#include "ui/settings/media_cache.hpp"
#include "util/logging.hpp"
#include "util/uuid.hpp"

namespace fs = std::filesystem;
namespace mc = cases::media_cache;
namespace outbox = cases::media_outbox;
namespace bk = cases::backup;
namespace crypto = cases::crypto;

namespace {

using Clock = std::chrono::steady_clock;

// Set by main for the run: probes the frames of ours.
bench::LongFrameProbe* probe = nullptr;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Series {
    std::vector<double> frames;
    void add(double v) { frames.push_back(v); }
    [[nodiscard]] double worst() const { return frames.empty() ? 0.0 : *std::ranges::max_element(frames); }
    [[nodiscard]] double mean() const {
        double sum = 0;
        for (double v : frames) sum += v;
        return frames.empty() ? 0.0 : sum / static_cast<double>(frames.size());
    }
    [[nodiscard]] size_t over(double limit) const {
        return static_cast<size_t>(std::ranges::count_if(frames, [&](double v) { return v > limit; }));
    }
    void print(const char* name) const {
        std::printf("%-36s %6zu frames, mean %8.3f ms, longest %9.3f ms, over 16 ms: %zu\n", name, frames.size(),
                    mean(), worst(), over(16.0));
    }
};

// The clip waiting in the outbox (its bytes need not be sealed: the copy does not read them).
outbox::MediaOutboxItem stage_clip(const fs::path& dir, uint64_t bytes) {
    outbox::MediaOutboxItem item;
    item.meta = cases::MediaMeta{"clip-1", "case-1", "cap-1", "video_clip", "video/mp4", 60000};
    item.data_path = dir / "clip-1.mp4";
    item.meta_path = dir / "clip-1.json";
    if (!fs::exists(item.data_path)) {
        std::ofstream out(item.data_path, std::ios::binary);
        std::vector<char> block(1 << 20, 'v');
        for (uint64_t left = bytes; left > 0;) {
            const uint64_t n = std::min<uint64_t>(left, block.size());
            out.write(block.data(), static_cast<std::streamsize>(n));
            left -= n;
        }
    }
    std::ofstream(item.meta_path) << cases::MediaMeta::to_json(item.meta);
    outbox::note_changed();
    return item;
}

// ---- the clip ------------------------------------------------------------------------------

bool clip_phase(const fs::path& root, uint64_t bytes, int rounds) {
    auto dir = outbox::dir();
    if (!dir) {
        std::fprintf(stderr, "no outbox folder: %s\n", dir.error().c_str());
        return false;
    }
    // A cache with a few hundred pictures, as a workshop's computer holds after some months.
    for (int i = 0; i < 300; ++i) {
        cases::MediaMeta m{"shot-" + std::to_string(i), "case-1", "cap", "screenshot", "image/png", std::nullopt};
        auto staged = mc::stage_temp(root / "config" / "Quorvalen" / "config" / mc::kDirName, m.media_client_uuid,
                                     mc::meta_from_media(m, std::nullopt, true), std::string(4096, 'p'));
        if (!staged) return false;
        auto index = mc::lock_index();
        if (!index || !mc::commit(**index, mc::meta_from_media(m, std::nullopt, true), *staged)) return false;
    }

    auto media = app::case_media_source(app::case_media_store());
    auto usage = ui::cloud_media_cache();
    // The frame's storage questions, answered from the published views.
    auto ours = [&] {
        const bool local = media->is_cached("clip-1") || media->in_media_outbox("clip-1");
        const ui::CacheTotals t = ui::cache_totals(*usage);
        return local || t.video > 0;
    };
    // The same questions through the index lock and a listing of the outbox.
    auto peer = [&] {
        const bool local = mc::is_cached("clip-1") || outbox::find_pending_media("clip-1").has_value();
        uint64_t video = 0;
        if (auto index = mc::lock_index()) {
            for (const auto& [id, e] : (*index)->entries) video += e.kind() == "video_clip" ? e.size : 0;
        }
        return local || video > 0;
    };

    // One copy with frames of one side; the sides take turns, each going first in every other pair.
    Series ours_frames, peer_frames;
    double copy_seconds = 0;
    int copies = 0;
    bool copies_ok = true;
    auto copy_with_frames = [&](const std::function<bool()>& frame_body, Series& series) {
        const bool probed = &series == &ours_frames;
        const outbox::MediaOutboxItem item = stage_clip(*dir, bytes);
        std::atomic<bool> done{false};
        std::atomic<bool> kept{false};
        const auto c0 = Clock::now();
        std::thread copy([&] {
            kept = cases::sync::keep_media_local(item, "ext-1");
            done = true;
        });
        while (!done.load()) {
            const auto next = Clock::now() + std::chrono::milliseconds(16);
            if (probed) probe->begin();
            const auto t0 = Clock::now();
            volatile bool sink = frame_body();
            (void)sink;
            series.add(ms(Clock::now() - t0));
            if (probed) probe->end();
            std::this_thread::sleep_until(next);
        }
        copy.join();
        copy_seconds += std::chrono::duration<double>(Clock::now() - c0).count();
        ++copies;
        copies_ok = copies_ok && kept.load();
        // The clip back into the outbox for the next copy; its cache entry goes.
        if (auto index = mc::lock_index()) {
            auto it = (*index)->entries.find("clip-1");
            if (it != (*index)->entries.end()) {
                std::error_code ec;
                fs::rename((*index)->data_path(it->second), item.data_path, ec);
                (void)mc::remove_entry(**index, "clip-1");
            }
        }
    };
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            copy_with_frames(ours, ours_frames);
            copy_with_frames(peer, peer_frames);
        } else {
            copy_with_frames(peer, peer_frames);
            copy_with_frames(ours, ours_frames);
        }
    }

    std::printf("clip: %.0f MiB, %d copies, %.2f s per copy%s\n", static_cast<double>(bytes) / 1048576.0, copies,
                copy_seconds / std::max(copies, 1), copies_ok ? "" : " (A COPY FAILED)");
    ours_frames.print("frame, published views:");
    peer_frames.print("frame, index lock + listing (peer):");
    probe->print("clip, published views");
    return copies_ok;
}

// ---- the backup ----------------------------------------------------------------------------

// The case store's key and mirror, as the program's start installs them, with no cloud account.
void install_env(const crypto::SecretKey& key) {
    cases::CloudEnv env = test_support::keyed_cloud_env(key);
    env.account = [] { return std::optional<cases::api::CloudAccount>(); };
    cases::set_cloud_env(std::move(env));
}

// The store the backup is made of: the cases' mirror rows in one transaction, their media sealed
// into the cache with one commit. The plates repeat every 300 cases.
bool fill_store(double mib, int case_count) {
    auto db = cases::cloud_env()->open_mirror();
    if (!db || !db->exec("BEGIN")) return false;
    const size_t unit = std::max<size_t>(16, static_cast<size_t>(mib * (1 << 20) / (3.0 * case_count)));
    std::vector<uint8_t> bytes(4 * unit);
    crypto::random_bytes(bytes.data(), bytes.size());
    std::vector<std::pair<mc::CacheMeta, fs::path>> staged;
    for (int i = 0; i < case_count; ++i) {
        cases::CaseDetail d;
        d.client_uuid = util::new_uuid_v4();
        d.status = "open";
        d.plate = "BEN" + std::to_string(i % 300);
        d.problem_client_uuid = util::new_uuid_v4();
        d.created_at = "2025-06-01T10:00:00Z";
        for (int k = 0; k < (i % 4 == 0 ? 3 : 2); ++k) {
            const bool clip = k == 2;
            cases::CaseCaptureDetail cap;
            cap.client_uuid = util::new_uuid_v4();
            cap.kind = clip ? "video_clip" : "screenshot";
            const std::string id = util::new_uuid_v4();
            cap.media.push_back({id, cap.kind, clip ? std::optional<uint32_t>(4000) : std::nullopt});
            const mc::CacheMeta meta = mc::meta_from_media(
                {id, d.client_uuid, cap.client_uuid, cap.kind, clip ? "video/mp4" : "image/png", std::nullopt},
                std::nullopt, true);
            // Each item differs from the others in its first bytes.
            bytes[0] = static_cast<uint8_t>(i);
            bytes[1] = static_cast<uint8_t>(k);
            auto file = mc::stage_sealed(meta, crypto::ByteView(bytes.data(), clip ? 4 * unit : unit));
            if (!file) return false;
            staged.emplace_back(meta, std::move(*file));
            d.captures.push_back(std::move(cap));
        }
        if (!cases::mirror::upsert_case_detail(*db, d) || !cases::mirror::upsert_case_rows(*db, d)) return false;
    }
    if (!db->exec("COMMIT")) return false;
    auto index = mc::lock_index();
    if (!index) return false;
    for (const auto& committed : mc::commit_many(**index, staged)) {
        if (!committed) return false;
    }
    return true;
}

// QRV_BENCH_TRACE set: every frame over 16 ms is printed with its start, to be matched with a
// profile recorded on the same clock (perf record -k CLOCK_MONOTONIC).
bool trace_long_frames() {
    static const bool on = std::getenv("QRV_BENCH_TRACE") != nullptr;
    return on;
}

// The program's frame every 16 ms until `done` holds; `each` runs before every frame.
Series program_frames(app::App& app, test_support::HeadlessImGui& gui, const std::function<bool()>& done,
                      const std::function<void(int)>& each, bool probed = false) {
    Series series;
    static uint64_t index = 0;
    static double time = 1.0;
    for (int n = 0; !done(); ++n) {
        const auto next = Clock::now() + std::chrono::milliseconds(16);
        each(n);
        const auto t0 = Clock::now();
        app::FrameContext ctx(nullptr, t0, 0.016, index++, false);
        app::FrameInput input;
        input.time = time;
        input.delta = 0.016;
        input.canvas.time = time;
        input.canvas.delta_time = 0.016f;
        input.canvas.window_size = {1600.0f, 900.0f};
        input.canvas.pointer = interaction::PointF{800.0f, 450.0f};
        input.viewport_size = {1600.0f, 900.0f};
        if (probed) probe->begin();
        gui.frame([&] { app.run_frame(ctx, input); });
        series.add(ms(Clock::now() - t0));
        if (probed) probe->end();
        if (trace_long_frames() && series.frames.back() > 16.0) {
            std::printf("  long frame: %.3f ms from %.6f s (CLOCK_MONOTONIC)\n", series.frames.back(),
                        std::chrono::duration<double>(t0.time_since_epoch()).count());
        }
        time += 0.016;
        std::this_thread::sleep_until(next);
    }
    return series;
}

// The diagnostics the mirror holds.
int64_t stored_diagnostics(app::App& app) {
    auto& m = *app.case_store.mirror;
    std::lock_guard lock(m.mutex);
    auto st = cases::mirror::Statement::prepare(m.connection, "SELECT COUNT(*) FROM diagnostics");
    if (!st) return -1;
    auto row = st->step();
    if (!row || !*row) return -1;
    return st->int64(0).value_or(-1);
}

bool import_phase(const fs::path& root, double mib, int case_count, int rounds) {
    crypto::SecretKey key;
    crypto::random_bytes(key.data(), key.size());
    install_env(key);
    cases::media::install_media_side();
    settings::update([](settings::Settings& s) { s.case_storage_mode = settings::CaseStorageMode::LocalOnly; });
    const auto f0 = Clock::now();
    if (!fill_store(mib, case_count)) {
        std::fprintf(stderr, "the store could not be filled\n");
        return false;
    }
    const fs::path package = root / "quorvalen-bench.zip";
    {
        std::atomic<bool> cancel{false};
        auto [tx, rx] = util::make_channel<bk::BackupMsg>();
        if (auto made = bk::export_to_file(package, cancel, tx, bk::system_export_sources()); !made) {
            std::fprintf(stderr, "export: %s\n", made.error().text.c_str());
            return false;
        }
    }
    std::printf("backup: %d cases, %.0f MiB package, made in %.1f s\n", case_count,
                static_cast<double>(fs::file_size(package)) / 1048576.0,
                std::chrono::duration<double>(Clock::now() - f0).count());

    i18n::messages::set_locale("en");
    test_support::HeadlessImGui gui({1600.0f, 900.0f});
    app::App app(app::AppInputs{});
    // Without a window the icons cannot become textures: a stand-in keeps the toolbar from
    // rasterising them again every frame, as the program's cache keeps them after the first.
    app.toolbar.context.upload = [](std::string name, const resources::RgbaImage& image) {
        return std::optional<resources::TextureHandle>(
            resources::TextureHandle(1, image.width, image.height, std::move(name), {}));
    };
    auto mirror = cases::cloud_env()->open_mirror();
    if (!mirror) return false;
    app.case_store.mirror->connection = std::move(*mirror);
    ui::SettingsDialogState& d = app.dialogs.settings;
    // The windows the frames show, and the browser's vehicle read again every half second.
    auto show_windows = [&] {
        ui::settings_dialog::open(d);
        d.section = ui::SettingsSection::Data;
        app.open_case_dialog.open = true;
        app.open_case_dialog.vehicle.vehicle_id = "local-v-none";
    };
    auto reload_now_and_then = [&](int n) {
        if (n % 30 == 0) app.open_case_dialog.reload_vehicle();
    };
    show_windows();
    // The first frames build the windows and the fonts' glyphs: not counted.
    (void)program_frames(app, gui, [&, n = 0]() mutable { return n++ == 30; }, reload_now_and_then);
    const Series idle = program_frames(app, gui, [&, n = 0]() mutable { return n++ == 120; }, reload_now_and_then);
    Series frames;
    bool ok = true;
    for (int round = 0; round < rounds; ++round) {
        show_windows();
        d.pending_import = std::pair{package, true};
        const auto t0 = Clock::now();
        bool started = false;
        Series round_frames = program_frames(
            // Until the import has reported and then moved the replaced media out of the cache.
            app, gui, [&] { return started && !d.backup_job && bk::StagingArea::acquire().has_value(); },
            [&](int n) {
                started = started || d.backup_job.has_value();
                reload_now_and_then(n);
            },
            true);
        const std::string outcome = d.backup_message.value_or("(no outcome)");
        ok = ok && stored_diagnostics(app) == case_count;
        std::printf("import %d: %.1f s, %s\n", round + 1, std::chrono::duration<double>(Clock::now() - t0).count(),
                    outcome.c_str());
        frames.frames.insert(frames.frames.end(), round_frames.frames.begin(), round_frames.frames.end());
        d.open = false;
        d.backup_message.reset();
    }
    idle.print("program's frame, idle:");
    frames.print("program's frame, import:");
    probe->print("import, program's frame");
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const uint64_t multiplier = argc > 1 ? std::max(0, std::atoi(argv[1])) : 1;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const double backup_mib = argc > 3 ? std::max(0.0, std::atof(argv[3])) : 1024.0;
    const int backup_cases = argc > 4 ? std::max(1, std::atoi(argv[4])) : 2000;

    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/qrv-storage-stall-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "cannot create a folder under %s\n", tmp != nullptr ? tmp : "/tmp");
        return 1;
    }
    const fs::path root = pattern;
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    util::init_logging(platform::config_dir());
    // QRV_BENCH_PROBE_MS lowers the probe's threshold to look at frames that come close.
    const char* probe_ms = std::getenv("QRV_BENCH_PROBE_MS");
    const double probe_budget = probe_ms != nullptr ? std::max(1.0, std::atof(probe_ms)) : 16.0;
    bench::LongFrameProbe frame_probe(probe_budget, std::chrono::microseconds(static_cast<int64_t>(probe_budget * 500)),
                                      std::chrono::milliseconds(2));
    probe = &frame_probe;

    bool ok = true;
    if (multiplier > 0) ok = clip_phase(root, multiplier * (20ull << 20), rounds) && ok;
    if (backup_mib > 0) ok = import_phase(root, backup_mib, backup_cases, rounds) && ok;
    if (std::getenv("QRV_BENCH_KEEP") != nullptr) {
        std::printf("kept: %s\n", root.c_str());
    } else {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    return ok ? 0 : 1;
}
