// Step 20, the central canvas panel: records the canvas rectangle, fits a new backdrop, keeps the
// view transform, places and letterboxes a video backdrop, paints the canvas with black bars
// around a fitted image, hands the frame's input to the canvas and serves its requests, and
// fades the flash after a clear.
//
// The canvas has no window of its own: it is painted on the background layer, under every panel,
// dialog and modal, so any window under the pointer covers it.

#include <imgui.h>

#include "app/app.hpp"
#include "app/canvas/view.hpp"
#include "settings/settings_file.hpp"
#include "ui/animation/texture.hpp"

namespace app {

namespace {

constexpr ImU32 kBlack = IM_COL32(0, 0, 0, 255);

void fill(ImDrawList& dl, const RectF& r, ImU32 colour) {
    dl.AddRectFilled({r.min.x, r.min.y}, {r.max.x, r.max.y}, colour);
}

// The input a disabled main window gets: time and size, no pointer and no keys.
interaction::CanvasInput without_user_input(const interaction::CanvasInput& in) {
    interaction::CanvasInput out;
    out.time = in.time;
    out.delta_time = in.delta_time;
    out.window_size = in.window_size;
    return out;
}

}  // namespace

void App::central_panel(Frame& f) {
    const RectF canvas_rect = shell.panels.remaining();
    canvas.canvas_rect = canvas_rect;
    elements::DrawingState& drawing = canvas.drawing_state;
    const auto& texture = panel.background.texture();
    const resources::TextureHandle* backdrop = texture && *texture ? &*texture : nullptr;
    const PointF backdrop_px = backdrop != nullptr ? PointF{static_cast<float>(backdrop->width()),
                                                            static_cast<float>(backdrop->height())}
                                                   : PointF{};
    const float ppp = f.input.screen.pixels_per_point;

    // A new backdrop: the drawing is authored over the image as it now fits the canvas. The fit
    // alone is no change to save.
    if (panel.fit_authoring_rect_to_backdrop && !video.background.active && backdrop != nullptr) {
        drawing.authoring_canvas_rect = to_authoring_rect(fitted_backdrop_rect(canvas_rect, backdrop_px, ppp));
        panel.fit_authoring_rect_to_backdrop = false;
        case_state.drawing_saved(drawing.content_hash());
    }

    const ViewTransform t =
        view_transform(canvas_rect, drawing.authoring_canvas_rect, video.background.active, backdrop != nullptr);
    canvas.canvas_scale = t.scale;
    canvas.canvas_origin = t.offset;

    ImDrawList& dl = *ImGui::GetBackgroundDrawList();
    if (video.background.active && !f.input.window_minimized) {
        // Without a player the video's size is unknown: the rectangle is the canvas itself.
        const PointF inner{f.input.screen.window_origin.x, f.input.screen.window_origin.y};
        const PixelRectI player = video_player_rect(canvas_rect, inner, ppp, video_natural_size());
        for (const RectF& bar : margin_bars(canvas_rect, video_rect_in_points(player, inner, ppp))) {
            fill(dl, bar, kBlack);
        }
    }

    draw_video_backdrop(f, canvas_rect);

    const RectF drawing_r = drawing_rect(canvas_rect, t, drawing.authoring_canvas_rect);
    if (!video.background.active && !panel.capture_hides_overlay && backdrop != nullptr) {
        for (const RectF& bar : margin_bars(canvas_rect, backdrop_image_rect(canvas_rect, t, drawing_r, backdrop_px))) {
            fill(dl, bar, kBlack);
        }
    }

    canvas::SceneInputs scene;
    scene.canvas_rect = {{canvas_rect.min.x, canvas_rect.min.y}, {canvas_rect.max.x, canvas_rect.max.y}};
    scene.transform = {t.scale, {t.offset.x, t.offset.y}};
    if (backdrop != nullptr) scene.backdrop = *backdrop;
    scene.video_background_active = video.background.active;
    scene.capture_hides_overlay = panel.capture_hides_overlay;
    scene.overlay_suppressed = panel.case_loading;
    paint_canvas(scene);

    const interaction::CanvasInput input =
        shell.main_window_disabled ? without_user_input(f.input.canvas) : f.input.canvas;
    const interaction::CanvasFrameEnv env{.video_background_active = video.background.active};
    canvas_output = interaction::input_handler::handle_canvas_input(canvas, input, canvas_rect, env);
    serve_canvas_requests(f, canvas_output);
    dialogs.engine_animation->paint(dl, drawing, canvas_rect, t, ui::gl_update_texture);

    if (canvas.clear_flash_requested) {
        canvas.clear_flash_requested = false;
        panel.clear_flash_start = f.input.time;
    }
    if (panel.clear_flash_start) {
        if (const auto alpha = clear_flash_alpha(f.input.time - *panel.clear_flash_start)) {
            fill(dl, canvas_rect, IM_COL32(120, 120, 120, *alpha));
            f.ctx.request_repaint();
        } else {
            panel.clear_flash_start.reset();
        }
    }
}

void App::serve_canvas_requests(Frame& f, const interaction::CanvasFrameOutput& out) {
    if (out.repaint_after) f.ctx.request_repaint_after_seconds(*out.repaint_after);
    if (out.about_requested) dialogs.about.open_dialog();
    // Escape while the close question is up answers the question only.
    if (out.close_video && !video.close_confirm_open) close_video_background();
    if (out.seek_video_frame) seek_video_frame(*out.seek_video_frame);
    if (out.save_settings) {
        // The file is written and synced off the UI thread; saves serialise among themselves.
        settings::save_settings_in_background();
    }
}

}  // namespace app
