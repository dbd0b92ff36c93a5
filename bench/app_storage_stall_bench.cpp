// Frames while storage work runs: a video clip is copied into the media cache the way the media
// drain keeps a clip on this computer (the copy holds the cache's index lock throughout), round
// after round, while a frame runs every 16 ms and asks what the program's frame asks of the
// storage every frame: whether the backdrop's media is in the cache or the outbox, and the cache
// usage line of the settings window. Each frame is timed twice, alternately: through the views
// the workers publish (ours), or through the index lock and an outbox listing (the peer, what
// the frame did before), one side per copy, the sides taking turns. The longest frame is the
// figure that matters: a frame over 16 ms is a visible stall.
//
// Usage: app_storage_stall_bench [size multiplier, default 1]   (a 20 MiB clip times the
//        multiplier: 10 gives 200 MiB, 100 gives 2 GiB) [rounds, default 3]
// The configuration folder lives in a fresh folder under TMPDIR (default /tmp), removed at the end.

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

#include "app/case_media_source.hpp"
#include "app/media_store.hpp"
#include "cases/media/cache.hpp"
#include "cases/media/outbox.hpp"
#include "cases/sync/media_drain.hpp"
#include "ui/settings_media_cache.hpp"

namespace fs = std::filesystem;
namespace mc = cases::media_cache;
namespace outbox = cases::media_outbox;

namespace {

using Clock = std::chrono::steady_clock;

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

}  // namespace

int main(int argc, char** argv) {
    const uint64_t multiplier = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const uint64_t bytes = multiplier * (20ull << 20);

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

    auto dir = outbox::dir();
    if (!dir) {
        std::fprintf(stderr, "no outbox folder: %s\n", dir.error().c_str());
        return 1;
    }
    // A cache with a few hundred pictures, as a workshop's computer holds after some months.
    for (int i = 0; i < 300; ++i) {
        cases::MediaMeta m{"shot-" + std::to_string(i), "case-1", "cap", "screenshot", "image/png", std::nullopt};
        auto staged = mc::stage_temp(root / "config" / "Quorvalen" / "config" / mc::kDirName, m.media_client_uuid,
                                     mc::meta_from_media(m, std::nullopt, true), std::string(4096, 'p'));
        if (!staged) return 1;
        auto index = mc::lock_index();
        if (!index || !mc::commit(**index, mc::meta_from_media(m, std::nullopt, true), *staged)) return 1;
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
            const auto t0 = Clock::now();
            volatile bool sink = frame_body();
            (void)sink;
            series.add(ms(Clock::now() - t0));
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
    std::printf("%-34s %6zu frames, mean %8.3f ms, longest %9.3f ms, over 16 ms: %zu\n", "frame, published views:",
                ours_frames.frames.size(), ours_frames.mean(), ours_frames.worst(), ours_frames.over(16.0));
    std::printf("%-34s %6zu frames, mean %8.3f ms, longest %9.3f ms, over 16 ms: %zu\n",
                "frame, index lock + listing (peer):", peer_frames.frames.size(), peer_frames.mean(),
                peer_frames.worst(), peer_frames.over(16.0));
    std::error_code ec;
    fs::remove_all(root, ec);
    return copies_ok ? 0 : 1;
}
