// The painting half of the central canvas panel: the backdrop and drawing painted through the
// canvas painter each frame before the input handler runs.

#include <imgui.h>

#include <optional>

#include "app/app.hpp"

namespace app {

void App::paint_canvas(const canvas::SceneInputs& scene) {
    if (!canvas_paint.ready || !canvas_paint.make_painter) return;
    const std::unique_ptr<canvas::CanvasPainter> painter =
        canvas_paint.make_painter(*ImGui::GetBackgroundDrawList(), canvas_paint.faces, scene.transform);
    if (painter == nullptr) return;
    canvas::PaintContext ctx{*painter, canvas_paint.faces, &canvas_paint.text_layouts};
    // While a screen copy waits, the canvas shows the drawing alone: the copy is taken from
    // these frames, and no selection, hover, highlight or caret belongs in a saved picture.
    const bool grab_pending = screen_grab_pending();
    const canvas::PaintInputs inputs = grab_pending ? canvas::PaintInputs{} : paint_inputs(canvas);
    std::optional<elements::DrawingState> unhighlighted;
    if (grab_pending && canvas.drawing_state.has_highlights()) {
        unhighlighted = canvas.drawing_state.without_highlights();
    }
    const auto result = canvas::paint_canvas_scene(
        ctx, unhighlighted ? *unhighlighted : canvas.drawing_state, scene, inputs,
        {canvas_paint.company_logo, canvas_paint.app_logo, canvas_paint.logo_services});
    if (result) canvas.painted_rects = painted_rects(*result);
}

}  // namespace app
