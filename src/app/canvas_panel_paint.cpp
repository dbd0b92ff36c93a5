// The painting half of the central canvas panel: the canvas fonts, and the backdrop and drawing
// painted through the canvas painter each frame before the input handler runs.

#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include "app/app.hpp"

namespace app {

namespace {

// The size the canvas faces are baked at; they are scaled for every other size.
constexpr float kCanvasFontBakeSize = 32.0f;

}  // namespace

util::Result<void> App::load_canvas_fonts() {
    if (ImGui::GetCurrentContext() == nullptr) return util::fail("no GUI context");
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    // The first font of the atlas is the interface's; keep the toolkit's own when none is set.
    if (atlas.Fonts.empty()) atlas.AddFontDefault();
    auto faces = canvas::add_font_faces(atlas, canvas::embedded_font_files(), kCanvasFontBakeSize);
    if (!faces) return std::unexpected(std::move(faces).error());
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    if (!ImGui_ImplOpenGL3_CreateFontsTexture()) return util::fail("font texture could not be created");
    canvas_paint.faces = *faces;
    canvas_paint.ready = true;
    canvas.text_metrics = &canvas_paint.faces;
    return {};
}

void App::paint_canvas(const canvas::SceneInputs& scene) {
    if (!canvas_paint.ready || !canvas_paint.make_painter) return;
    const std::unique_ptr<canvas::CanvasPainter> painter =
        canvas_paint.make_painter(*ImGui::GetBackgroundDrawList(), canvas_paint.faces, scene.transform);
    if (painter == nullptr) return;
    canvas::PaintContext ctx{*painter, canvas_paint.faces};
    const auto result = canvas::paint_canvas_scene(
        ctx, canvas.drawing_state, scene, paint_inputs(canvas),
        {canvas_paint.company_logo, canvas_paint.app_logo, canvas_paint.logo_services});
    if (result) canvas.painted_rects = painted_rects(*result);
}

}  // namespace app
