// The toolbar icons rasterised on a worker end up in the toolbar's cache exactly as the cache
// would have made them itself, so the toolbar finds every one and rasterises none again.

#include "app/frame/icon_preload.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "ui/toolbar/icon_names.hpp"

namespace app {
namespace {

struct Upload {
    std::string name;
    uint32_t width = 0, height = 0;
    std::thread::id thread;
};

// A texture without GL behind it; records what was uploaded and on which thread.
resources::TextureUploader recording_uploader(std::vector<Upload>& log) {
    return [&log](std::string name, const resources::RgbaImage& img) {
        log.push_back({name, img.width, img.height, std::this_thread::get_id()});
        return std::optional<resources::TextureHandle>(resources::TextureHandle(1, img.width, img.height, name, {}));
    };
}

void wait_for_report(IconRasterJob& job, resources::IconTextureCache& cache, const resources::TextureUploader& up) {
    for (int i = 0; i < 1000; ++i) {
        if (adopt_icon_rasters(job, cache, up)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    FAIL() << "the icon worker never reported";
}

TEST(IconPreload, FillsTheCacheAsTheToolbarWouldOnTheCallingThread) {
    constexpr double kPpp = 1.5;
    std::vector<Upload> expected_log;
    resources::IconTextureCache expected;
    {
        // What the toolbar's own cache makes for every icon.
        auto names = ui::toolbar::svg_icon_names();
        while (auto name = names.next()) {
            ASSERT_NE(resources::icon_texture(expected, *name, kPpp, recording_uploader(expected_log)), nullptr) << *name;
        }
    }
    ASSERT_FALSE(expected.empty());

    // One entry the toolbar already made stays as it is.
    resources::IconTextureCache cache;
    const std::string kept = expected.begin()->first;
    cache.emplace(kept, resources::IconTexture{resources::TextureHandle(7, 1, 1, "kept", {})});

    std::vector<Upload> log;
    IconRasterJob job = start_icon_raster(kPpp);
    wait_for_report(job, cache, recording_uploader(log));
    EXPECT_FALSE(job.is_running());
    EXPECT_FALSE(adopt_icon_rasters(job, cache, recording_uploader(log))) << "a taken job reports once";

    ASSERT_EQ(cache.size(), expected.size());
    EXPECT_EQ(cache.at(kept).texture.name(), "kept");
    ASSERT_EQ(log.size(), expected.size() - 1);
    for (const Upload& u : log) {
        EXPECT_EQ(u.thread, std::this_thread::get_id()) << "textures are made on the frame's thread";
        const auto same = std::find_if(expected_log.begin(), expected_log.end(),
                                       [&](const Upload& e) { return e.name == u.name; });
        ASSERT_NE(same, expected_log.end()) << u.name;
        EXPECT_EQ(u.width, same->width) << u.name;
        EXPECT_EQ(u.height, same->height) << u.name;
    }
}

}  // namespace
}  // namespace app
