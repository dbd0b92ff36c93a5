// The canvas backdrop component against a scripted media store: what shows when, which jobs
// run on which threads, preloading order, failures with their pause, undecodable and oversized
// pictures, saved images and reset.

#include "ui/backdrop/canvas_background.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "support/deadline.hpp"
#include "support/named_threads.hpp"
#include "util/image_encode.hpp"

namespace {

using canvas_background::CanvasBackground;
using namespace std::chrono_literals;

std::vector<uint8_t> png(uint32_t w, uint32_t h, uint8_t shade) {
    std::vector<uint8_t> rgba(size_t{w} * h * 4, shade);
    return util::encode_png(rgba, w, h).value();
}

// Media by id: bytes or an error text. Optionally holds every fetch until released, so a test
// can look at the running threads.
class FakeMedia final : public canvas_background::MediaSource {
public:
    util::Result<std::vector<uint8_t>> load_media_bytes(const std::string& id, const std::optional<std::string>&,
                                                        const std::optional<std::string>&,
                                                        std::string_view kind) const override {
        std::unique_lock lock(mutex_);
        fetched_.push_back(id);
        EXPECT_EQ(kind, "background");
        cv_.wait(lock, [&] { return !hold_; });
        auto it = items_.find(id);
        if (it == items_.end()) return util::fail("media not local and case not delivered yet");
        return it->second;
    }
    bool is_cached(const std::string& id) const override {
        std::lock_guard lock(mutex_);
        return cached_.contains(id);
    }
    bool in_media_outbox(const std::string&) const override { return false; }

    void put(const std::string& id, util::Result<std::vector<uint8_t>> bytes, bool cached = true) {
        std::lock_guard lock(mutex_);
        items_.insert_or_assign(id, std::move(bytes));
        if (cached) cached_.insert(id);
    }
    void hold(bool on) {
        {
            std::lock_guard lock(mutex_);
            hold_ = on;
        }
        cv_.notify_all();
    }
    std::vector<std::string> fetched() const {
        std::lock_guard lock(mutex_);
        return fetched_;
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    mutable std::vector<std::string> fetched_;
    std::map<std::string, util::Result<std::vector<uint8_t>>> items_;
    std::set<std::string> cached_;
    bool hold_ = false;
};

struct CanvasBackgroundTest : ::testing::Test {
    std::shared_ptr<FakeMedia> media = std::make_shared<FakeMedia>();
    CanvasBackground bg;
    CanvasBackground::CaseRef open_case{std::nullopt, "case-1"};
    std::vector<std::string> uploads;
    uint32_t next_id = 1;
    double now = 100;
    canvas_background::Uploader upload = [this](std::string name, const resources::RgbaImage& img) {
        uploads.push_back(name);
        return std::optional<resources::TextureHandle>(
            resources::TextureHandle(next_id++, img.width, img.height, std::move(name), {}));
    };

    void frame() { bg.update(media, open_case, now, upload); }
    // Runs frames until `done` holds (jobs run on threads) or the patience has passed.
    template <class F>
    bool frames_until(F done) {
        for (const test_support::Deadline patience; !patience.passed();) {
            frame();
            if (done()) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    void settle() {
        frames_until([&] { return !bg.loading() && !bg.preloading(); });
    }
};

TEST_F(CanvasBackgroundTest, LoadsTheWantedPictureAndKeepsThePreviousOneMeanwhile) {
    media->put("a", png(4, 3, 10));
    media->put("b", png(5, 2, 20));
    bg.set_source("a");
    ASSERT_TRUE(frames_until([&] { return bg.shown() == "a"; }));
    ASSERT_TRUE(bg.texture());
    EXPECT_EQ(bg.texture()->name(), "canvas_bg_a");
    EXPECT_EQ(bg.texture()->width(), 4u);

    media->hold(true);
    bg.set_source("b");
    frame();
    EXPECT_TRUE(bg.loading());
    EXPECT_EQ(bg.texture()->name(), "canvas_bg_a") << "old picture stays until the new one is ready";
    bool seen = false;
    for (const test_support::Deadline patience; !patience.passed() && !seen;) {
        const auto names = util::running_thread_names();
        seen = std::find(names.begin(), names.end(), "canvas-bg-load") != names.end();
        if (!seen) std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(seen);
    media->hold(false);
    ASSERT_TRUE(frames_until([&] { return bg.shown() == "b"; }));
    EXPECT_EQ(bg.texture()->name(), "canvas_bg_b");

    // Back to a cached one: at once, without a frame; none clears at once.
    bg.set_source("a");
    EXPECT_EQ(bg.texture()->name(), "canvas_bg_a");
    bg.set_source(std::nullopt);
    EXPECT_FALSE(bg.texture());
    EXPECT_FALSE(bg.shown());
    EXPECT_EQ(media->fetched(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(CanvasBackgroundTest, PreloadsInOrderAndTheWantedOneJumpsTheQueue) {
    for (const char* k : {"p1", "p2", "p3"}) {
        media->put(k, png(2, 2, 1));
        bg.queue_preload(k);
    }
    bg.queue_preload("p1");  // queued once per reset
    EXPECT_EQ(bg.preload_queue().size(), 3u);
    bg.set_source("p3");
    ASSERT_TRUE(frames_until([&] { return bg.shown() == "p3"; }));
    EXPECT_FALSE(bg.loading()) << "the preload delivers the wanted one; no separate load";
    settle();
    ASSERT_TRUE(frames_until([&] { return bg.is_cached("p2"); }));
    EXPECT_EQ(media->fetched(), (std::vector<std::string>{"p3", "p1", "p2"}));
    EXPECT_EQ(uploads, (std::vector<std::string>{"canvas_bg_p3", "canvas_bg_p1", "canvas_bg_p2"}));
}

TEST_F(CanvasBackgroundTest, UnavailableMediaStartsNothing) {
    media->put("far", png(2, 2, 1), /*cached=*/false);
    bg.set_source("far");
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_FALSE(bg.loading());
    EXPECT_FALSE(bg.load_failed());
    EXPECT_TRUE(media->fetched().empty());
    // Once the server knows the case it can be downloaded.
    open_case.external_id = "srv-9";
    ASSERT_TRUE(frames_until([&] { return bg.shown() == "far"; }));
}

TEST_F(CanvasBackgroundTest, FailedFetchShowsTheNoticeAndBacksOff) {
    open_case.external_id = "srv-1";  // the cloud was asked
    media->put("x", util::fail("network down"));
    bg.set_source("x");
    ASSERT_TRUE(frames_until([&] { return bg.load_failed(); }));
    EXPECT_EQ(media->fetched().size(), 1u);
    ASSERT_TRUE(bg.retry_time());
    EXPECT_DOUBLE_EQ(*bg.retry_time(), now + 1.0);
    // Frames inside the pause fetch nothing.
    for (int i = 0; i < 20; ++i) frame();
    EXPECT_EQ(media->fetched().size(), 1u);
    now += 1.0;
    ASSERT_TRUE(frames_until([&] { return media->fetched().size() == 2 && !bg.loading(); }));
    ASSERT_TRUE(bg.retry_time());
    EXPECT_DOUBLE_EQ(*bg.retry_time(), now + 2.0) << "the pause doubles";
    // The connection returns: the next attempt shows it and clears the notice.
    media->put("x", png(3, 3, 7));
    now += 2.0;
    ASSERT_TRUE(frames_until([&] { return bg.shown() == "x"; }));
    EXPECT_FALSE(bg.load_failed());
    // Setting the source again clears a failure mark at once.
    media->put("y", util::fail("offline"));
    bg.set_source("y");
    ASSERT_TRUE(frames_until([&] { return bg.load_failed(); }));
    bg.set_source("y");
    EXPECT_FALSE(bg.load_failed());
}

// Without the case's server id a fetch only looks on this computer: when it finds nothing there
// the picture is missing, not waiting for a connection. No notice shows; it is tried again after
// the same pauses, and shows once it is back.
TEST_F(CanvasBackgroundTest, AFetchWithoutTheCasesServerIdThatFailsReadsAsMissing) {
    media->put("gone", util::fail("media not local and case not delivered yet"));
    bg.set_source("gone");
    ASSERT_TRUE(frames_until([&] { return !media->fetched().empty() && !bg.loading(); }));
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_FALSE(bg.load_failed()) << "the offline notice would show";
    EXPECT_TRUE(bg.load_missing());
    EXPECT_FALSE(bg.texture());
    ASSERT_TRUE(bg.retry_time());
    EXPECT_DOUBLE_EQ(*bg.retry_time(), now + 1.0);
    media->put("gone", png(3, 2, 7));
    now += 1.0;
    ASSERT_TRUE(frames_until([&] { return bg.shown() == "gone"; }));
    EXPECT_FALSE(bg.load_missing());
    EXPECT_EQ(media->fetched().size(), 2u);
}

TEST_F(CanvasBackgroundTest, UndecodableAndOversizedPicturesAreGivenUp) {
    media->put("junk", std::vector<uint8_t>{1, 2, 3, 4});
    media->put("big", png(40, 10, 5));
    bg.set_max_texture_side(32);
    for (const char* k : {"junk", "big"}) {
        bg.set_source(k);
        ASSERT_TRUE(frames_until([&] { return !bg.loading() && !media->fetched().empty() && media->fetched().back() == k; }));
        settle();
        for (int i = 0; i < 5; ++i) frame();
        EXPECT_FALSE(bg.texture()) << k;
        EXPECT_FALSE(bg.load_failed()) << k;
    }
    EXPECT_EQ(media->fetched().size(), 2u) << "no retries";
    EXPECT_TRUE(uploads.empty());
}

TEST_F(CanvasBackgroundTest, FailedPreloadIsTakenOverByTheLoad) {
    media->put("q", util::fail("timeout"));
    bg.queue_preload("q");
    settle();
    media->put("q", png(2, 2, 9));
    bg.set_source("q");
    ASSERT_TRUE(frames_until([&] { return bg.shown() == "q"; }));
    EXPECT_EQ(media->fetched().size(), 2u);
}

TEST_F(CanvasBackgroundTest, SavedImagesNeedNoFetch) {
    bg.set_source("new-bg");
    bg.offer_saved_image("new-bg", png(6, 4, 3));
    ASSERT_TRUE(frames_until([&] { return bg.shown() == "new-bg"; }));
    EXPECT_TRUE(media->fetched().empty());
    EXPECT_EQ(bg.texture()->width(), 6u);
    bg.offer_saved_image("new-bg", png(1, 1, 1));  // cached already: dropped
    settle();
    EXPECT_EQ(uploads.size(), 1u);
}

TEST_F(CanvasBackgroundTest, ResetDiscardsRunningJobs) {
    media->put("r", png(2, 2, 1));
    media->hold(true);
    bg.set_source("r");
    frame();
    EXPECT_TRUE(bg.loading());
    ASSERT_TRUE(test_support::wait_until([] { return test_support::thread_running("canvas-bg-load"); }));
    bg.reset();
    media->hold(false);
    // The discarded job has ended, its picture read: no frame shows it.
    ASSERT_TRUE(test_support::threads_ended("canvas-bg-load"));
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_FALSE(bg.texture());
    EXPECT_TRUE(uploads.empty());
    bg.queue_preload("r");
    EXPECT_TRUE(bg.was_queued("r")) << "keys may be queued again after a reset";
}

}  // namespace
