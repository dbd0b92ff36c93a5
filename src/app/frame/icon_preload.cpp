/*
 * Rasterises the toolbar icons on a worker and turns the pixels into cached textures in a later
 * call. The atlas reservation and the worker walk the same list of icon names, so pixels made at
 * the scale used for the reservation find their room there.
 */
#include "app/frame/icon_preload.hpp"

#include <utility>

#include "ui/toolbar/icon_names.hpp"
#include "util/logging.hpp"

namespace app {

std::shared_ptr<resources::IconAtlas> reserve_icon_atlas(ImFontAtlas& fonts, double pixels_per_point) {
    std::vector<std::string> names;
    auto svg = ui::toolbar::svg_icon_names();
    while (auto name = svg.next()) names.push_back(std::move(*name));
    return std::make_shared<resources::IconAtlas>(fonts, names, resources::icon_pixel_size(pixels_per_point));
}

IconRasterJob start_icon_raster(double pixels_per_point) {
    // The scale is captured by value because the job can outlive this call.
    return IconRasterJob::start("icon-raster", [pixels_per_point]() -> util::Result<std::vector<IconRaster>> {
        std::vector<IconRaster> out;
        auto names = ui::toolbar::svg_icon_names();
        while (auto name = names.next()) {
            if (auto image = resources::icon_image(*name, pixels_per_point)) {
                out.push_back({std::move(*name), std::move(*image)});
            }
        }
        return out;
    });
}

bool adopt_icon_rasters(IconRasterJob& job, resources::IconTextureCache& cache,
                        const resources::TextureUploader& upload, resources::IconAtlas* atlas) {
    auto rasters = job.poll();
    if (!rasters) return false;
    // A failed job also counts as reported: it is logged, the cache stays as it was and the caller
    // gets true.
    if (!*rasters) {
        util::logger("app").warn("{}", rasters->error());
        return true;
    }
    for (IconRaster& r : **rasters) {
        // An icon cached meanwhile keeps its texture, and no second one is made.
        if (cache.contains(r.name)) continue;
        auto texture = resources::make_icon_texture(r.name, r.image, upload, atlas);
        if (texture) cache.emplace(std::move(r.name), std::move(*texture));
    }
    return true;
}

}  // namespace app
