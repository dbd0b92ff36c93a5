// Until the canvas painter is in place this paints the backdrop image alone: the template and the
// annotations come with the painter.

#include "app/canvas_painter_seam.hpp"

#include <imgui.h>

namespace app {

interaction::CanvasPaintResult paint_canvas(ImDrawList& dl, const CanvasPaintRequest& req) {
    // A pending grab still shows the backdrop: the grab's background image is made of it.
    if (req.case_loading) return {};
    if (req.backdrop != nullptr && !req.video_background_active) {
        const PointF px{static_cast<float>(req.backdrop->width()), static_cast<float>(req.backdrop->height())};
        const RectF r = backdrop_image_rect(req.canvas, req.transform, req.drawing, px);
        dl.PushClipRect({req.canvas.min.x, req.canvas.min.y}, {req.canvas.max.x, req.canvas.max.y}, true);
        dl.AddImage(req.backdrop->imgui_id(), {r.min.x, r.min.y}, {r.max.x, r.max.y});
        dl.PopClipRect();
    }
    return {};
}

}  // namespace app
