#pragma once
// The toolbar's icons rasterised ahead of its first frame. Rasterising every embedded SVG takes
// long enough to stall a frame, so a worker does it while the splash shows; the UI thread only
// puts the finished pixels into the toolbar's icon cache as the cache would itself. An icon
// the worker could not make is left to the toolbar's own attempt.

#include <memory>
#include <string>
#include <vector>

#include "resources/icon_atlas.hpp"
#include "resources/icon_texture.hpp"
#include "resources/image.hpp"
#include "util/background_job.hpp"
#include "util/result.hpp"

namespace app {

struct IconRaster {
    std::string name;  // below "icons/", e.g. "quadric.svg"
    resources::RgbaImage image;
};

using IconRasterJob = util::BackgroundJob<util::Result<std::vector<IconRaster>>>;

// Room in `fonts` (not built yet) for every embedded SVG icon at `pixels_per_point`.
[[nodiscard]] std::shared_ptr<resources::IconAtlas> reserve_icon_atlas(ImFontAtlas& fonts, double pixels_per_point);

// Starts the worker "icon-raster" over every embedded SVG icon at `pixels_per_point`.
[[nodiscard]] IconRasterJob start_icon_raster(double pixels_per_point);

// Once the job has reported: puts its icons into `cache` (entries already there stay), in
// `atlas` where they have room, and returns true. False while it runs or after it was taken.
bool adopt_icon_rasters(IconRasterJob& job, resources::IconTextureCache& cache,
                        const resources::TextureUploader& upload, resources::IconAtlas* atlas = nullptr);

}  // namespace app
