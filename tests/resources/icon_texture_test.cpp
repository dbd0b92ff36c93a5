// Icons at the requested pixel sizes, and the texture cache's rules (a miss is not cached),
// with a fake uploader so no GPU is needed.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "resources/embedded.hpp"
#include "resources/icon_texture.hpp"

namespace {

// Takes the names from the embedded table, without the six characters of "icons/", in the form
// icon_image() expects.
std::vector<std::string> svg_icon_names() {
    std::vector<std::string> names;
    for (const auto& a : resources::embedded_assets()) {
        if (a.path.size() > 5 && a.path.starts_with("icons/") && a.path.ends_with(".svg")) {
            names.emplace_back(a.path.substr(6));
        }
    }
    return names;
}

// Counts covered and empty pixels, so that an all-blank or all-filled image shows.
struct Coverage {
    std::size_t opaque = 0, empty = 0;
};
// Looks at alpha only: above 200 counts as opaque and exactly 0 as empty. Soft edge pixels in
// between count as neither.
Coverage coverage(const resources::RgbaImage& img) {
    Coverage c;
    for (std::size_t i = 3; i < img.pixels.size(); i += 4) {
        if (img.pixels[i] > 200) ++c.opaque;
        if (img.pixels[i] == 0) ++c.empty;
    }
    return c;
}

TEST(IconPixelSize, IsTwiceThirtyPointsRoundedUpAndSaturated) {
    struct Case {
        double ppp;
        std::uint32_t n;
    };
    // 1.01 gives 60.6 and is rounded up to 61. Negative scales and NaN give 0, and values too
    // large for 32 bits stop at 4294967295 instead of wrapping.
    const Case cases[] = {
        {1.0, 60},  {1.5, 90},  {2.0, 120}, {1.01, 61}, {0.0, 0},
        {-2.0, 0},  {std::numeric_limits<double>::quiet_NaN(), 0},
        {1e12, 4294967295u}, {std::numeric_limits<double>::infinity(), 4294967295u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resources::icon_pixel_size(c.ppp), c.n) << c.ppp;
    }
}

TEST(IconImage, EverySvgIconRasterisesToTheRequestedSquare) {
    const auto names = svg_icon_names();
    // The fixed count keeps the loops from passing over an empty or shortened list. It must change
    // with the number of SVG icons.
    ASSERT_EQ(names.size(), 31u);
    for (const double ppp : {1.0, 1.5}) {
        const std::uint32_t n = resources::icon_pixel_size(ppp);
        for (const auto& name : names) {
            SCOPED_TRACE(name + " at " + std::to_string(ppp));
            const auto img = resources::icon_image(name, ppp);
            ASSERT_TRUE(img.has_value()) << img.error();
            EXPECT_EQ(img->width, n);
            EXPECT_EQ(img->height, n);
            // A line icon: a real drawing covers some pixels and leaves most of them clear.
            const auto c = coverage(*img);
            // At 60x60 this asks for more than 72 opaque and more than 1200 empty pixels, so
            // neither a blank nor a fully filled square passes.
            EXPECT_GT(c.opaque, n * n / 50);
            EXPECT_GT(c.empty, n * n / 3);
        }
    }
}

TEST(IconImage, PngIconsDecodeAtTheirOwnSize) {
    struct Case {
        const char* name;
        std::uint32_t w, h;
    };
    const Case cases[] = {
        {"logo.png", 160, 160}, {"logo-text.png", 120, 88}, {"about_us_box.png", 16, 16}, {"undo.png", 38, 38},
        {"redo.png", 38, 38},   {"text.png", 188, 196},     {"settings.png", 24, 24},     {"quadric.png", 24, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto img = resources::icon_image(c.name, 1.5);  // the scale does not apply to PNG
        ASSERT_TRUE(img.has_value()) << img.error();
        EXPECT_EQ(img->width, c.w);
        EXPECT_EQ(img->height, c.h);
        EXPECT_GT(coverage(*img).opaque, 0u);
    }
}

// Stands in for the GPU. An upload is recorded before fail is looked at, so failed attempts count
// too. Ids start at 1, and the handles get an empty release function because there is nothing to
// free. The uploader captures this, so the object must outlive it.
struct FakeGpu {
    std::vector<std::string> uploads;
    bool fail = false;
    resources::TextureUploader uploader() {
        return [this](std::string name, const resources::RgbaImage& img) -> std::optional<resources::TextureHandle> {
            uploads.push_back(name);
            if (fail) {
                return std::nullopt;
            }
            return resources::TextureHandle(static_cast<std::uint32_t>(uploads.size()), img.width, img.height,
                                            std::move(name), {});
        };
    }
};

TEST(IconTexture, MakesEachIconOnceAndServesItFromTheCache) {
    FakeGpu gpu;
    resources::IconTextureCache cache;
    const auto* cloud = resources::icon_texture(cache, "cloud.svg", 1.5, gpu.uploader());
    ASSERT_NE(cloud, nullptr);
    EXPECT_EQ(cloud->texture.width(), 90u);
    EXPECT_EQ(cloud->texture.height(), 90u);
    EXPECT_EQ(cloud->texture.name(), "toolbar_cloud.svg");
    // Later calls, even at another scale, return the cached texture without uploading.
    EXPECT_EQ(resources::icon_texture(cache, "cloud.svg", 1.0, gpu.uploader()), cloud);
    const auto* logo = resources::icon_texture(cache, "logo.png", 1.0, gpu.uploader());
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->texture.width(), 160u);
    EXPECT_EQ(logo->texture.height(), 160u);
    // Two entries for three calls: the repeated request for the cloud at scale 1.0 never reached
    // the uploader.
    EXPECT_EQ(gpu.uploads, (std::vector<std::string>{"toolbar_cloud.svg", "toolbar_logo.png"}));
    EXPECT_EQ(cache.size(), 2u);
}

TEST(IconTexture, AMissIsNeverCached) {
    FakeGpu gpu;
    resources::IconTextureCache cache;
    // The second round shows that the failures of the first left nothing behind. "CLOUD.svg"
    // misses because the lookup respects letter case.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(resources::icon_texture(cache, "missing.svg", 1.0, gpu.uploader()), nullptr);
        EXPECT_EQ(resources::icon_texture(cache, "CLOUD.svg", 1.0, gpu.uploader()), nullptr);
        // An SVG rasterised at size 0 fails, and is tried again at the next call.
        EXPECT_EQ(resources::icon_texture(cache, "cloud.svg", 0.0, gpu.uploader()), nullptr);
    }
    EXPECT_TRUE(cache.empty());
    // All three requests failed before the upload step, so a missing or unusable image costs no
    // texture.
    EXPECT_TRUE(gpu.uploads.empty());
    // A failed upload is not cached either; the next call uploads again.
    gpu.fail = true;
    EXPECT_EQ(resources::icon_texture(cache, "trash.svg", 1.0, gpu.uploader()), nullptr);
    gpu.fail = false;
    EXPECT_NE(resources::icon_texture(cache, "trash.svg", 1.0, gpu.uploader()), nullptr);
    // One failed upload and one that worked, of which only the second is in the cache.
    EXPECT_EQ(gpu.uploads.size(), 2u);
    EXPECT_EQ(cache.size(), 1u);
}

TEST(TextureHandle, ReleasesOnceWhenTheLastCopyGoes) {
    int released = 0;
    std::uint32_t released_id = 0;
    {
        // The callback writes to the counters by reference, so they are declared outside the block
        // and are still alive when the last handle goes.
        resources::TextureHandle a(7, 2, 3, "t", [&](std::uint32_t id) {
            ++released;
            released_id = id;
        });
        resources::TextureHandle b = a;
        EXPECT_EQ(b.gl_id(), 7u);
        EXPECT_EQ(b.use_count(), 2);
        // Overwriting a drops one of the two shares. The texture stays alive through b, and the
        // release comes only when b leaves the block.
        a = resources::TextureHandle();
        EXPECT_EQ(released, 0);
    }
    EXPECT_EQ(released, 1);
    EXPECT_EQ(released_id, 7u);
}

}  // namespace
