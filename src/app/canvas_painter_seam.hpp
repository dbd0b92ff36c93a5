#pragma once
// The canvas painter as the central panel calls it: the backdrop image, then the drawing, in the
// panel's chosen layer and through the view transform.

#include <optional>

#include "app/canvas_view.hpp"
#include "interaction/canvas_paint_result.hpp"
#include "resources/texture.hpp"

struct ImDrawList;

namespace app {

struct CanvasPaintRequest {
    RectF canvas;   // the panel's canvas rectangle, screen points
    RectF drawing;  // the rectangle painted in, drawing coordinates
    ViewTransform transform;
    const resources::TextureHandle* backdrop = nullptr;
    bool video_background_active = false;  // no backdrop image under a video
    bool capture_hides_overlay = false;    // the backdrop without the drawing
    bool case_loading = false;             // nothing at all
};

// Paints into `dl` and reports where the marks (company logo, user name, app logo) went.
[[nodiscard]] interaction::CanvasPaintResult paint_canvas(ImDrawList& dl, const CanvasPaintRequest& req);

}  // namespace app
