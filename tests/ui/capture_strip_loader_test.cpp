// The capture strip's thumbnail loads: one at a time, off the UI thread; what a failed load
// leaves (offline mark, retry time and its growing pause), undecodable bytes remembered until
// the media are stored anew, and pictures refused by their header size before decoding.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "resources/image_fit.hpp"
#include "ui/capture_strip_loader.hpp"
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

// Media by id: bytes, or the error of a failed load; counts loads and the threads they ran on.
class FakeMedia final : public canvas_background::MediaSource {
public:
    util::Result<std::vector<uint8_t>> load_media_bytes(const std::string& id, const std::optional<std::string>&,
                                                        const std::optional<std::string>&,
                                                        std::string_view) const override {
        std::lock_guard lock(mutex_);
        ++loads;
        if (std::this_thread::get_id() == ui_thread) ++loads_on_ui_thread;
        ++loads_of[id];
        if (auto it = bytes.find(id); it != bytes.end()) return it->second;
        return util::fail("media not local");
    }
    bool is_cached(const std::string&) const override { return false; }
    bool in_media_outbox(const std::string&) const override { return false; }

    std::map<std::string, std::vector<uint8_t>> bytes;
    mutable int loads = 0;
    mutable int loads_on_ui_thread = 0;
    mutable std::map<std::string, int> loads_of;
    std::thread::id ui_thread = std::this_thread::get_id();
    mutable std::mutex mutex_;
};

// Waits for the load in flight and takes its result.
void finish(CaptureStripState& s, Clock::time_point now, bool unreachable) {
    for (int i = 0; i < 2000 && s.loader; ++i) {
        take_load_result(s, now, unreachable);
        if (s.loader) std::this_thread::sleep_for(1ms);
    }
    ASSERT_FALSE(s.loader);
}

const LoadCase kDelivered{"case-1", std::string("ext-1")};
const LoadCase kUndelivered{"case-1", std::nullopt};

TEST(CaptureStripLoader, LoadsOneAtATimeOffTheUiThreadInItemOrder) {
    auto media = std::make_shared<FakeMedia>();
    for (int i = 0; i < 10; ++i) media->bytes["m" + std::to_string(i)] = png(400, 100);
    CaptureStripState s;
    const auto now = Clock::now();
    for (int round = 0; round < 10; ++round) {
        for (int i = 0; i < 10; ++i) (void)schedule_load(s, "m" + std::to_string(i), kDelivered, media, now);
        ASSERT_TRUE(s.loader);
        EXPECT_EQ(s.loader_media_id, "m" + std::to_string(round));
        EXPECT_EQ(s.requested.size(), static_cast<size_t>(round + 1));  // never two at a time
        finish(s, now, false);
    }
    EXPECT_EQ(media->loads, 10);
    EXPECT_EQ(media->loads_on_ui_thread, 0);
    ASSERT_EQ(s.loaded_images.size(), 10u);
    // Shrunk to fit 200 × 200, aspect kept.
    EXPECT_EQ(s.loaded_images["m3"].width, 200u);
    EXPECT_EQ(s.loaded_images["m3"].height, 50u);

    // A settled strip loads nothing more.
    for (int i = 0; i < 10; ++i) (void)schedule_load(s, "m" + std::to_string(i), kDelivered, media, now);
    EXPECT_FALSE(s.loader);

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

// What a failed load leaves, by whether the cloud was unreachable and whether the case had a
// server id when the load ran.
TEST(CaptureStripLoader, AFailedLoadWaitsBeforeItsNextAttempt) {
    struct Case {
        const char* name;
        bool unreachable;
        bool delivered;
        bool offline_mark;
        std::vector<double> pauses;  // after consecutive failures, seconds
    };
    const Case cases[] = {
        {"cloud answered", false, true, false, {2.5, 2.5, 2.5}},
        {"unreachable", true, true, true, {1, 2, 4, 8, 16, 30, 30}},
        {"not delivered, not local", false, false, false, {1, 2, 4, 8, 16, 30, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto media = std::make_shared<FakeMedia>();
        CaptureStripState s;
        auto now = Clock::now();
        const LoadCase lc = c.delivered ? kDelivered : kUndelivered;
        for (double pause : c.pauses) {
            EXPECT_FALSE(schedule_load(s, "m", lc, media, now));
            ASSERT_TRUE(s.loader);
            finish(s, now, c.unreachable);
            EXPECT_FALSE(s.requested.contains("m"));
            EXPECT_EQ(s.offline_unavailable.contains("m"), c.offline_mark);
            ASSERT_TRUE(s.retry_at.contains("m"));
            const auto due = s.retry_at["m"];
            EXPECT_NEAR(std::chrono::duration<double>(due - now).count(), pause, 1e-6);
            // Before the pause is over no load starts, and the frame is told when to wake.
            const int loads = media->loads;
            const auto wake = schedule_load(s, "m", lc, media, due - 1ms);
            EXPECT_EQ(wake, due);
            EXPECT_FALSE(s.loader);
            EXPECT_EQ(media->loads, loads);
            now = due;
        }
    }
}

TEST(CaptureStripLoader, BytesThatArriveClearTheOfflineMarkAndTheRetry) {
    auto media = std::make_shared<FakeMedia>();
    CaptureStripState s;
    auto now = Clock::now();
    (void)schedule_load(s, "m", kDelivered, media, now);
    finish(s, now, true);
    ASSERT_TRUE(s.offline_unavailable.contains("m"));
    media->bytes["m"] = png(8, 8);
    now = s.retry_at["m"];
    (void)schedule_load(s, "m", kDelivered, media, now);
    finish(s, now, false);
    EXPECT_FALSE(s.offline_unavailable.contains("m"));
    EXPECT_FALSE(s.retry_at.contains("m"));
    EXPECT_FALSE(s.backoff.contains("m"));
    EXPECT_TRUE(s.loaded_images.contains("m"));
}

TEST(CaptureStripLoader, UndecodableBytesAreNotLoadedAgainUntilStoredAnew) {
    auto media = std::make_shared<FakeMedia>();
    media->bytes["bad"] = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    CaptureStripState s;
    const auto now = Clock::now();
    (void)schedule_load(s, "bad", kDelivered, media, now);
    finish(s, now, false);
    EXPECT_TRUE(s.undecodable.contains("bad"));
    for (int frame = 0; frame < 50; ++frame) (void)schedule_load(s, "bad", kDelivered, media, now + 1h);
    EXPECT_FALSE(s.loader);
    EXPECT_EQ(media->loads_of["bad"], 1);
    EXPECT_FALSE(thumbnail(s, "bad", [](std::string, const resources::RgbaImage&) {
        return std::optional<resources::TextureHandle>(resources::TextureHandle(1, 1, 1, "x", {}));
    }));

    // A save job stores the media again: it is loaded afresh.
    media->bytes["bad"] = png(8, 8);
    s.media_saved("bad");
    EXPECT_FALSE(s.undecodable.contains("bad"));
    (void)schedule_load(s, "bad", kDelivered, media, now);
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

TEST(CaptureStripLoader, ClearingDropsTheLoadInFlightAndKeepsTheTextureLimit) {
    auto media = std::make_shared<FakeMedia>();
    media->bytes["m"] = png(8, 8);
    CaptureStripState s;
    s.max_texture_side = 4096;
    (void)schedule_load(s, "m", kDelivered, media, Clock::now());
    s.offline_unavailable.insert("x");
    clear_thumbnail_cache(s);
    EXPECT_FALSE(s.loader);
    EXPECT_TRUE(s.requested.empty());
    EXPECT_TRUE(s.offline_unavailable.empty());
    EXPECT_EQ(s.max_texture_side, 4096u);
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
