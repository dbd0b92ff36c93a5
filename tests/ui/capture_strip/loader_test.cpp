// The capture strip's thumbnail loads: one worker works through the queue the tiles on screen
// hand over, one picture at a time, off the UI thread; the cloud gate (closed by an unreachable
// cloud, probed on a growing pause, reopened when the cloud is worth trying again); what a
// failed load leaves while the cloud answers; undecodable bytes remembered until the media are
// stored anew, and pictures refused by their header size before decoding.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "resources/image_fit.hpp"
#include "support/deadline.hpp"
#include "ui/capture_strip/loader.hpp"
#include "util/image_encode.hpp"

namespace ui::capture_strip {
namespace {

using namespace std::chrono_literals;

std::vector<uint8_t> png(uint32_t w, uint32_t h, uint8_t value = 90) {
    std::vector<uint8_t> px(size_t{w} * h * 4, value);
    for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
    auto bytes = util::encode_png(px, w, h);
    EXPECT_TRUE(bytes);
    return bytes.value_or(std::vector<uint8_t>{});
}

// Media by id: bytes (`bytes` from the cloud or this computer, `bytes_local` from this computer
// only), or the error of a failed load; counts loads, their order and how many ran at once.
// With gate_loads, loads wait until release_loads.
class FakeMedia final : public canvas_background::MediaSource {
public:
    util::Result<std::vector<uint8_t>> load_media_bytes(const std::string& id, const std::optional<std::string>&,
                                                        const std::optional<std::string>& server_id,
                                                        std::string_view) const override {
        std::unique_lock lock(mutex_);
        ++arrived;
        released_.wait(lock, [&] { return !gate_loads; });
        ++loads;
        if (server_id) ++cloud_loads;
        if (std::this_thread::get_id() == ui_thread) ++loads_on_ui_thread;
        ++loads_of[id];
        order.push_back(id);
        most_at_once = std::max(most_at_once, ++at_once);
        lock.unlock();
        std::this_thread::sleep_for(1ms);
        lock.lock();
        --at_once;
        if (auto it = bytes_local.find(id); it != bytes_local.end()) return it->second;
        if (auto it = bytes.find(id); it != bytes.end() && server_id) return it->second;
        if (server_id) return util::fail("download: network unreachable");
        return util::fail("media not local and case not delivered yet");
    }
    bool is_cached(const std::string&) const override { return false; }
    bool in_media_outbox(const std::string&) const override { return false; }
    // Waits until a load is held at the gate.
    void wait_for_a_held_load() {
        for (int i = 0; i < 2000; ++i) {
            {
                std::lock_guard lock(mutex_);
                if (arrived > 0) return;
            }
            std::this_thread::sleep_for(1ms);
        }
        ADD_FAILURE() << "no load arrived";
    }
    void release_loads() {
        std::lock_guard lock(mutex_);
        gate_loads = false;
        released_.notify_all();
    }

    std::map<std::string, std::vector<uint8_t>> bytes;
    std::map<std::string, std::vector<uint8_t>> bytes_local;
    bool gate_loads = false;
    mutable int arrived = 0;
    mutable std::atomic<int> loads = 0;
    mutable std::atomic<int> cloud_loads = 0;
    mutable int loads_on_ui_thread = 0;
    mutable int at_once = 0;
    mutable int most_at_once = 0;
    mutable std::vector<std::string> order;
    mutable std::map<std::string, int> loads_of;
    std::thread::id ui_thread = std::this_thread::get_id();
    mutable std::mutex mutex_;
    mutable std::condition_variable released_;
};

// The scheduling step for `ids`, as the tiles on screen run it, and the plan handed over.
std::optional<Clock::time_point> schedule(CaptureStripState& s, const std::vector<std::string>& ids, const LoadCase& lc,
                                          const std::shared_ptr<FakeMedia>& media, Clock::time_point now) {
    LoadPlan plan{lc, now, {}, std::nullopt};
    for (const std::string& id : ids) plan_load(s, plan, id);
    submit_plan(s, plan, media);
    return plan.wake_at;
}

// Waits until the queue is worked off and takes the results.
void finish(CaptureStripState& s, Clock::time_point now, bool unreachable, std::uint64_t mark = 0) {
    for (const test_support::Deadline patience; !patience.passed() && s.loader.busy();) std::this_thread::sleep_for(1ms);
    ASSERT_FALSE(s.loader.busy());
    take_load_results(s, now, {unreachable, mark});
}

const LoadCase kDelivered{"case-1", std::string("ext-1")};
const LoadCase kUndelivered{"case-1", std::nullopt};

std::vector<std::string> ids(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back("m" + std::to_string(i));
    return out;
}

TEST(CaptureStripLoader, OneWorkerLoadsTheQueueOneAtATimeInItemOrder) {
    auto media = std::make_shared<FakeMedia>();
    for (const std::string& id : ids(10)) media->bytes[id] = png(400, 100);
    media->gate_loads = true;
    CaptureStripState s;
    const auto now = Clock::now();
    (void)schedule(s, ids(10), kDelivered, media, now);
    // Later frames hand over the same plan while the worker runs: nothing is loaded twice.
    for (int frame = 0; frame < 5; ++frame) (void)schedule(s, ids(10), kDelivered, media, now);
    media->release_loads();
    finish(s, now, false);
    EXPECT_EQ(media->order, ids(10));
    EXPECT_EQ(media->most_at_once, 1);
    EXPECT_EQ(media->loads_on_ui_thread, 0);
    EXPECT_EQ(s.loader.threads_started(), 1u);
    ASSERT_EQ(s.loaded_images.size(), 10u);
    // Shrunk to fit 200 × 200, aspect kept.
    EXPECT_EQ(s.loaded_images["m3"].width, 200u);
    EXPECT_EQ(s.loaded_images["m3"].height, 50u);

    // A settled strip loads nothing more and starts no thread.
    (void)schedule(s, ids(10), kDelivered, media, now);
    EXPECT_FALSE(s.loader.busy());
    EXPECT_EQ(media->loads.load(), 10);
    EXPECT_EQ(s.loader.threads_started(), 1u);

    // The texture is made once, then the picture is let go.
    int uploads = 0;
    canvas_background::Uploader upload = [&](std::string name, const resources::RgbaImage& img) {
        ++uploads;
        EXPECT_EQ(name, "cap_thumb_m3");
        return std::optional<resources::TextureHandle>(resources::TextureHandle(7, img.width, img.height, name, {}));
    };
    ASSERT_TRUE(thumbnail(s, "m3", upload));
    ASSERT_TRUE(thumbnail(s, "m3", upload));
    EXPECT_EQ(uploads, 1);
    EXPECT_FALSE(s.loaded_images.contains("m3"));
}

TEST(CaptureStripLoader, PicturesThatLeaveThePlanLeaveTheQueue) {
    auto media = std::make_shared<FakeMedia>();
    for (const std::string& id : ids(6)) media->bytes[id] = png(8, 8);
    media->gate_loads = true;
    CaptureStripState s;
    const auto now = Clock::now();
    (void)schedule(s, ids(6), kDelivered, media, now);
    media->wait_for_a_held_load();
    // The tiles scrolled: only m4 and m5 are on screen now; m0 is already in flight.
    (void)schedule(s, {"m4", "m5"}, kDelivered, media, now);
    media->release_loads();
    finish(s, now, false);
    EXPECT_EQ(media->order, (std::vector<std::string>{"m0", "m4", "m5"}));
}

// What a failed load leaves while the cloud answers, by whether the case had a server id when
// the load ran: without one the picture was found nowhere on this computer and reads as missing
// until a load finds it.
TEST(CaptureStripLoader, AFailedLoadWaitsBeforeItsNextAttempt) {
    struct Case {
        const char* name;
        bool delivered;
        std::vector<double> pauses;  // after consecutive failures, seconds
    };
    const Case cases[] = {
        {"cloud answered", true, {2.5, 2.5, 2.5}},
        {"not delivered, not local", false, {1, 2, 4, 8, 16, 30, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto media = std::make_shared<FakeMedia>();
        CaptureStripState s;
        auto now = Clock::now();
        const LoadCase lc = c.delivered ? kDelivered : kUndelivered;
        for (double pause : c.pauses) {
            EXPECT_FALSE(schedule(s, {"m"}, lc, media, now));
            finish(s, now, false);
            EXPECT_FALSE(s.requested.contains("m"));
            EXPECT_FALSE(s.offline_unavailable.contains("m"));
            EXPECT_FALSE(s.gate.closed);
            EXPECT_EQ(s.missing.contains("m"), !c.delivered);
            ASSERT_TRUE(s.retry_at.contains("m"));
            const auto due = s.retry_at["m"];
            EXPECT_NEAR(std::chrono::duration<double>(due - now).count(), pause, 1e-6);
            // Before the pause is over no load starts, and the frame is told when to wake.
            const int loads = media->loads;
            EXPECT_EQ(schedule(s, {"m"}, lc, media, due - 1ms), due);
            EXPECT_FALSE(s.loader.busy());
            EXPECT_EQ(media->loads.load(), loads);
            now = due;
        }
        // Found at last (the picture was put back): nothing is missing any more.
        media->bytes_local["m"] = png(4, 4);
        schedule(s, {"m"}, lc, media, now);
        finish(s, now, false);
        EXPECT_TRUE(s.loaded_images.contains("m"));
        EXPECT_FALSE(s.missing.contains("m"));
    }
}

// The gate: one cloud failure on an unreachable cloud stops every cloud load; the pictures are
// then looked up on this computer only, and one probe at a time tries the cloud, after pauses
// of 1, 2, 4 … s.
TEST(CaptureStripLoader, AnUnreachableCloudClosesTheGateAndOnlyProbesReachIt) {
    auto media = std::make_shared<FakeMedia>();
    media->bytes_local["m7"] = png(8, 8);  // on this computer
    CaptureStripState s;
    const auto t0 = Clock::now();
    (void)schedule(s, ids(50), kDelivered, media, t0);
    finish(s, t0, true);
    EXPECT_TRUE(s.gate.closed);
    EXPECT_EQ(media->cloud_loads.load(), 1);  // the others were dropped from the queue
    // The next frame looks the pictures up locally: the local one loads, the others park.
    (void)schedule(s, ids(50), kDelivered, media, t0);
    finish(s, t0, true);
    EXPECT_TRUE(s.loaded_images.contains("m7"));
    EXPECT_EQ(s.parked.size(), 49u);
    EXPECT_TRUE(s.offline_unavailable.contains("m3"));

    // Frames over 20 s: the probes at 1, 3, 7 and 15 s are the only loads, on a thread each.
    const int loads = media->loads;
    const auto threads = s.loader.threads_started();
    std::vector<double> probes;
    for (int f = 1; f <= 20 * 60; ++f) {
        const auto now = t0 + f * 16667us;
        const int before = media->cloud_loads;
        (void)schedule(s, ids(50), kDelivered, media, now);
        finish(s, now, true);
        if (media->cloud_loads > before) probes.push_back(std::chrono::duration<double>(now - t0).count());
    }
    ASSERT_EQ(probes.size(), 4u);
    EXPECT_NEAR(probes[0], 1.0, 0.02);
    EXPECT_NEAR(probes[1], 3.0, 0.04);
    EXPECT_NEAR(probes[2], 7.0, 0.06);
    EXPECT_NEAR(probes[3], 15.0, 0.08);
    EXPECT_EQ(media->loads - loads, 4);
    EXPECT_EQ(s.loader.threads_started() - threads, 4u);
}

// The gate opens when the cloud is worth trying again, and the pictures then load.
TEST(CaptureStripLoader, TheGateReopensAndThePicturesLoad) {
    struct Case {
        const char* name;
        bool mark_moves;     // a network change, a sync retry run or a call that got through
        double reopened_at;  // seconds after the gate closed
    };
    for (const Case& c : {Case{"retry mark moves", true, 0.0}, Case{"probe gets through", false, 1.0}}) {
        SCOPED_TRACE(c.name);
        auto media = std::make_shared<FakeMedia>();
        CaptureStripState s;
        const auto t0 = Clock::now();
        (void)schedule(s, ids(5), kDelivered, media, t0);
        finish(s, t0, true, 7);
        ASSERT_TRUE(s.gate.closed);
        // The cloud is back.
        for (const std::string& id : ids(5)) media->bytes[id] = png(8, 8);
        const std::uint64_t mark = c.mark_moves ? 8 : 7;
        std::optional<double> all_loaded;
        for (int f = 1; f <= 90 && !all_loaded; ++f) {
            const auto now = t0 + f * 16667us;
            (void)schedule(s, ids(5), kDelivered, media, now);
            finish(s, now, false, mark);
            if (s.loaded_images.size() == 5u) all_loaded = std::chrono::duration<double>(now - t0).count();
        }
        ASSERT_TRUE(all_loaded);
        EXPECT_NEAR(*all_loaded, c.reopened_at, 0.05);
        EXPECT_FALSE(s.gate.closed);
        EXPECT_TRUE(s.offline_unavailable.empty());
        EXPECT_TRUE(s.parked.empty());
        EXPECT_TRUE(s.retry_at.empty());
        EXPECT_TRUE(s.backoff.empty());
    }
}

TEST(CaptureStripLoader, UndecodableBytesAreNotLoadedAgainUntilStoredAnew) {
    auto media = std::make_shared<FakeMedia>();
    media->bytes["bad"] = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    CaptureStripState s;
    const auto now = Clock::now();
    (void)schedule(s, {"bad"}, kDelivered, media, now);
    finish(s, now, false);
    EXPECT_TRUE(s.undecodable.contains("bad"));
    for (int frame = 0; frame < 50; ++frame) (void)schedule(s, {"bad"}, kDelivered, media, now + 1h);
    EXPECT_FALSE(s.loader.busy());
    EXPECT_EQ(media->loads_of["bad"], 1);
    EXPECT_FALSE(thumbnail(s, "bad", [](std::string, const resources::RgbaImage&) {
        return std::optional<resources::TextureHandle>(resources::TextureHandle(1, 1, 1, "x", {}));
    }));

    // A save job stores the media again: it is loaded afresh.
    media->bytes["bad"] = png(8, 8);
    s.media_saved("bad");
    EXPECT_FALSE(s.undecodable.contains("bad"));
    (void)schedule(s, {"bad"}, kDelivered, media, now);
    finish(s, now, false);
    EXPECT_EQ(media->loads_of["bad"], 2);
    EXPECT_TRUE(s.loaded_images.contains("bad"));
}

TEST(CaptureStripLoader, PicturesBeyondTheTextureLimitAreRefusedFromTheirHeader) {
    // A PNG header that declares 60000 × 60000 pixels with hardly any data behind it.
    std::vector<uint8_t> big = png(4, 4);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) big[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    put32(16, 60000);
    put32(20, 60000);
    EXPECT_FALSE(thumbnail_of(big, 8192));
    EXPECT_FALSE(thumbnail_of(png(300, 20), 256));  // a side above the limit
    auto ok = thumbnail_of(png(300, 20), 300);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->width, 200u);
    auto small = thumbnail_of(png(120, 90), 8192);  // fits already: not scaled
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width, 120u);
    EXPECT_EQ(small->height, 90u);
}

TEST(CaptureStripLoader, ShrinkingAveragesTheCoveredAreaWeightedByAlpha) {
    resources::RgbaImage img{4, 2, {}};
    // Left half: opaque red and transparent black; right half: two greys 100 and 200.
    img.pixels = {255, 0, 0, 255, 0, 0, 0, 0, 100, 100, 100, 255, 200, 200, 200, 255,
                  255, 0, 0, 255, 0, 0, 0, 0, 100, 100, 100, 255, 200, 200, 200, 255};
    const resources::RgbaImage out = resources::shrink_to_fit(img, 2);
    ASSERT_EQ(out.width, 2u);
    ASSERT_EQ(out.height, 1u);
    const std::vector<uint8_t> want = {255, 0, 0, 128, 150, 150, 150, 255};
    EXPECT_EQ(out.pixels, want);
}

TEST(CaptureStripLoader, ClearingDropsTheQueueAndKeepsTheTextureLimit) {
    auto media = std::make_shared<FakeMedia>();
    for (const std::string& id : ids(3)) media->bytes[id] = png(8, 8);
    media->gate_loads = true;
    CaptureStripState s;
    s.max_texture_side = 4096;
    (void)schedule(s, ids(3), kDelivered, media, Clock::now());
    media->wait_for_a_held_load();
    s.offline_unavailable.insert("x");
    s.gate.closed = true;
    clear_thumbnail_cache(s);
    media->release_loads();
    EXPECT_FALSE(s.loader.busy());
    EXPECT_TRUE(s.requested.empty());
    EXPECT_TRUE(s.offline_unavailable.empty());
    EXPECT_FALSE(s.gate.closed);
    EXPECT_EQ(s.max_texture_side, 4096u);
    // The load in flight ends; the queued ones never start and no result comes back.
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(media->loads.load(), 1);
    take_load_results(s, Clock::now(), {});
    EXPECT_TRUE(s.loaded_images.empty());
}

// A clip's poster: the first one stored stays, a failed upload leaves room for the next frame's
// try, and clearing the strip's cache with the case empties it.
TEST(ClipPosters, TheFirstPosterStaysUntilTheCacheIsCleared) {
    std::vector<std::string> uploads;
    bool fail = true;
    const canvas_background::Uploader upload = [&](std::string name, const resources::RgbaImage& image)
        -> std::optional<resources::TextureHandle> {
        uploads.push_back(name);
        if (fail) return std::nullopt;
        return resources::TextureHandle(uint32_t(uploads.size()), image.width, image.height, name, {});
    };
    const std::vector<uint8_t> red(2 * 2 * 4, 200);
    CaptureStripState s;
    store_clip_poster(s, "clip-1", 2, 2, red, upload);
    EXPECT_FALSE(s.clip_posters.contains("clip-1"));  // the upload failed: tried again later

    fail = false;
    store_clip_poster(s, "clip-1", 2, 2, red, upload);
    ASSERT_TRUE(s.clip_posters.contains("clip-1"));
    EXPECT_EQ(s.clip_posters.at("clip-1").name(), "clip_poster_clip-1");
    EXPECT_EQ(s.clip_posters.at("clip-1").width(), 2u);

    store_clip_poster(s, "clip-1", 2, 2, red, upload);
    EXPECT_EQ(uploads.size(), 2u);  // no upload for a clip that has its poster
    EXPECT_EQ(s.clip_posters.at("clip-1").gl_id(), 2u);

    clear_thumbnail_cache(s);
    EXPECT_FALSE(s.clip_posters.contains("clip-1"));
}

}  // namespace
}  // namespace ui::capture_strip
