// The painting half of the central canvas panel: the backdrop and drawing painted through the
// canvas painter each frame before the input handler runs.

#include <imgui.h>

#include "app/app.hpp"
#include "canvas/imgui_painter.hpp"

namespace app {

void App::paint_canvas(const canvas::SceneInputs& scene) {
    if (!canvas_paint.ready) return;
    canvas::ImGuiPainter painter(*ImGui::GetBackgroundDrawList(), canvas_paint.faces, scene.transform);
    canvas::PaintContext ctx{painter, canvas_paint.faces};
    const auto result = canvas::paint_canvas_scene(
        ctx, canvas.drawing_state, scene, paint_inputs(canvas),
        {canvas_paint.company_logo, canvas_paint.app_logo, canvas_paint.logo_services});
    if (result) canvas.painted_rects = painted_rects(*result);
}

}  // namespace app
