// What the frame asks of the case storage every frame answers without waiting for the storage
// workers: the backdrop's "is this media on this computer" checks and the settings window's
// cache usage line read views the workers publish, so a job holding the media-cache lock for a
// long copy or import does not stall a frame; the views follow what the workers change.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include "app/cases/media_source.hpp"
#include "cases/cloud_fixture.hpp"
#include "cases/media/cache.hpp"
#include "cases/media/outbox.hpp"
#include "ui/settings/media_cache.hpp"
#include "util/atomic_file.hpp"

namespace app {
namespace {

namespace fs = std::filesystem;
namespace mc = cases::media_cache;
namespace outbox = cases::media_outbox;

std::vector<uint8_t> png() { return {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 1, 2, 3}; }

class FrameStorageReads : public cases_test::CloudTest {
protected:
    // Polls `done` (at most 4 s), as frames would.
    static bool eventually(const std::function<bool()>& done) {
        for (int n = 0; n < 400; ++n) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }
    // Runs `read` on another thread while this one holds the media-cache lock, as a job copying
    // a clip into the cache does; true when `read` finished while the lock was still held.
    static bool finishes_while_locked(const std::function<void()>& read) {
        auto held = mc::lock_index();
        EXPECT_TRUE(held);
        auto done = std::async(std::launch::async, read);
        const bool finished = done.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
        held.reset();
        done.wait();
        return finished;
    }

    std::shared_ptr<const canvas_background::MediaSource> media = case_media_source(case_media_store());
};

TEST_F(FrameStorageReads, TheFramesChecksDoNotWaitForTheMediaCacheLock) {
    ASSERT_TRUE(mc::insert({"cached", "case-1", "cap-1", "background", "image/png", std::nullopt}, png()));
    ASSERT_TRUE(eventually([&] { return media->is_cached("cached"); }));

    bool cached = false;
    EXPECT_TRUE(finishes_while_locked([&] { cached = media->is_cached("cached"); })) << "the backdrop's check";
    EXPECT_TRUE(cached);

    auto store = ui::cloud_media_cache();
    ui::CacheTotals totals;
    EXPECT_TRUE(finishes_while_locked([&] { totals = ui::cache_totals(*store); })) << "the usage line";
    EXPECT_EQ(totals.video, 0u);
    EXPECT_GT(totals.images, 0u);
}

TEST_F(FrameStorageReads, TheChecksFollowTheCacheAndTheOutbox) {
    // A cache left by an earlier run is loaded on a worker; the checks see it once it is.
    const fs::path folder = config_dir() / mc::kDirName;
    fs::create_directories(folder);
    mc::CacheMeta m;
    m.media_client_uuid = "old-clip";
    m.kind = "video_clip";
    m.content_type = "video/mp4";
    ASSERT_TRUE(util::write_file_atomic(folder / "old-clip.json", m.to_json(), 0600));
    ASSERT_TRUE(util::write_file_atomic(folder / "old-clip.mp4", std::string(3 << 20, 'v'), 0600));
    EXPECT_TRUE(eventually([&] { return media->is_cached("old-clip"); }));
    auto store = ui::cloud_media_cache();
    EXPECT_EQ(ui::cache_totals(*store).video, 3u << 20);

    // The usage line splits video clips from everything else.
    ASSERT_TRUE(mc::insert({"bg", "case-1", "cap-1", "background", "image/png", std::nullopt}, png()));
    ASSERT_TRUE(mc::insert({"shot", "case-1", "cap-1", "screenshot", "image/png", std::nullopt}, png()));
    ASSERT_TRUE(eventually([&] { return media->is_cached("bg") && media->is_cached("shot"); }));
    uint64_t pictures = 0;
    if (auto index = mc::lock_index()) pictures = (*index)->entries.at("bg").size + (*index)->entries.at("shot").size;
    EXPECT_EQ(ui::cache_totals(*store).video, 3u << 20);
    EXPECT_EQ(ui::cache_totals(*store).images, pictures);

    // Removed under the lock: gone from the view once the lock is released.
    if (auto index = mc::lock_index()) (void)mc::remove_entry(**index, "old-clip");
    EXPECT_FALSE(media->is_cached("old-clip"));
    EXPECT_EQ(ui::cache_totals(*store).video, 0u);

    // Staged into the outbox and removed again.
    auto dir = outbox::dir();
    ASSERT_TRUE(dir);
    const cases::MediaMeta shot{"shot", "case-1", "cap-1", "screenshot", "image/png", std::nullopt};
    ASSERT_TRUE(outbox::stage(*dir, shot, png()));
    EXPECT_TRUE(eventually([&] { return media->in_media_outbox("shot"); }));
    EXPECT_FALSE(media->in_media_outbox("other"));
    outbox::remove_item(*dir / "shot.json", *dir / "shot.png");
    EXPECT_TRUE(eventually([&] { return !media->in_media_outbox("shot"); }));

    // Written by another process, which this one is not told about: seen after the view's age.
    ASSERT_TRUE(util::write_file_atomic(*dir / "elsewhere.json", cases::MediaMeta::to_json({"elsewhere", "case-1", "cap-1", "screenshot", "image/png", std::nullopt}), 0600));
    ASSERT_TRUE(util::write_file_atomic(*dir / "elsewhere.png", std::string("sealed"), 0600));
    const auto until = std::chrono::steady_clock::now() + outbox::kPendingViewAge + std::chrono::seconds(3);
    while (!media->in_media_outbox("elsewhere") && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(media->in_media_outbox("elsewhere"));
}

}  // namespace
}  // namespace app
