// The clip posters of the per-case thumbnail cache: the first stored poster of a clip stays, a
// failed upload leaves room for the next frame's try, and clearing empties the cache.

#include <gtest/gtest.h>

#include <vector>

#include "app/thumbnail_cache.hpp"

namespace app {
namespace {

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
    ThumbnailCache cache;
    cache.store_clip_poster("clip-1", 2, 2, red, upload);
    EXPECT_FALSE(cache.has_clip_poster("clip-1"));  // the upload failed: tried again later

    fail = false;
    cache.store_clip_poster("clip-1", 2, 2, red, upload);
    ASSERT_TRUE(cache.has_clip_poster("clip-1"));
    const resources::TextureHandle* first = cache.clip_poster("clip-1");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name(), "clip_poster_clip-1");
    EXPECT_EQ(first->width(), 2u);

    cache.store_clip_poster("clip-1", 2, 2, red, upload);
    EXPECT_EQ(uploads.size(), 2u);  // no upload for a clip that has its poster
    EXPECT_EQ(cache.clip_poster("clip-1")->gl_id(), 2u);
    EXPECT_EQ(cache.clip_poster("other"), nullptr);

    clear_thumbnail_cache(cache);
    EXPECT_FALSE(cache.has_clip_poster("clip-1"));
}

}  // namespace
}  // namespace app
