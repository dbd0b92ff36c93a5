/*
 * Paints one canvas scene from back to front and returns the rectangles of its marks and template
 * labels. paint_canvas_scene picks the paint rectangle, draws the backdrop unless video stands
 * behind the canvas, and hands the elements to paint_canvas with a snapshot of the settings. The
 * order of the calls is the stacking order, so moving one changes what covers what. Each clip
 * pushed here is popped by the function that pushed it.
 */
#include "canvas/paint_canvas.hpp"

#include <algorithm>
#include <cmath>

#include "canvas/pressure_overlay.hpp"
#include "canvas/template_overlay.hpp"
#include "canvas/text_layout_cache.hpp"
#include "settings/store.hpp"

namespace canvas {

CanvasPaintResult paint_canvas(PaintContext& ctx, elements::DrawingState& d, const Rect& r, const settings::Settings& s,
                               const PaintInputs& in, LogoState logos) {
    ctx.painter.push_clip(r);

    paint_template_lines(ctx, d, s, r);
    // Label rectangles are kept until the end, since they are returned together with those of the
    // logos.
    std::vector<Rect> labels = paint_template_labels(ctx, d, s);

    if (d.pressure_waveform) {
        paint_pressure_overlay(ctx, *d.pressure_waveform, r, {in.overlay_hovered, in.overlay_selected});
    }

    for (size_t i = 0; i < d.arrows.size(); ++i) {
        paint_arrow(ctx, d.arrows[i], frame_state(i, in.selected_arrow, in.hovered_arrow));
    }
    for (size_t i = 0; i < d.text_boxes.size(); ++i) {
        TextBoxPaintState state;
        state.frame = frame_state(i, in.selected_text_box, in.hovered_text_box);
        state.caret_visible = in.caret_visible;
        state.typing_style = in.typing_style;
        state.index = i;
        paint_text_box(ctx, d.text_boxes[i], state);
    }
    // Runs after the loop, when this frame's text boxes have been painted, and passes their
    // current number. The layout cache is optional in the context.
    if (ctx.text_layouts) ctx.text_layouts->trim(d.text_boxes.size());
    for (size_t i = 0; i < d.circles.size(); ++i) {
        paint_circle(ctx, d.circles[i], frame_state(i, in.selected_circle, in.hovered_circle));
    }

    paint_reluctor_markers(ctx, d, s);

    if (d.removal_hint) {
        paint_removal_hint(ctx, *d.removal_hint,
                           {static_cast<float>(d.removal_hint_pos[0]), static_cast<float>(d.removal_hint_pos[1])});
    }

    // Painted after the drawing's own elements, so the logos and the stamp cover them, but still
    // inside the clip to R.
    CanvasPaintResult marks{paint_logos(ctx, r, s, logos.company, logos.app, logos.services, in.logo_dragged),
                            std::move(labels)};
    ctx.painter.pop_clip();
    return marks;
}

Rect canvas_paint_rect(const elements::DrawingState& drawing, const SceneInputs& scene) {
    if (scene.transform.active() && drawing.authoring_canvas_rect) {
        const auto& a = *drawing.authoring_canvas_rect;
        // The stored rectangle is x, y, width and height: {10, 20, 300, 200} becomes (10, 20) to
        // (310, 220). Without a stored rectangle, the scene's canvas rectangle serves even under
        // an active transform.
        return Rect::from_min_size({a[0], a[1]}, {a[2], a[3]});
    }
    return scene.canvas_rect;
}

Rect backdrop_rect(const SceneInputs& scene, const Rect& paint_rect) {
    if (scene.transform.active()) return paint_rect;
    const Rect& canvas = scene.canvas_rect;
    // Also keeps the divisions below from dividing by zero.
    if (!scene.backdrop || scene.backdrop->width() == 0 || scene.backdrop->height() == 0) return canvas;
    const float tw = static_cast<float>(scene.backdrop->width());
    const float th = static_cast<float>(scene.backdrop->height());
    float scale = canvas.width() / tw;
    const float second = canvas.height() / th;
    // Fits the whole backdrop inside the canvas. For 1600 × 900 on an 800 × 600 canvas at the
    // origin the scales are 0.5 and about 0.67, so it is painted at 800 × 450 from (0, 75) to
    // (800, 525). A smaller backdrop keeps its size and is centred.
    scale = std::isnan(scale) ? second : std::min(scale, second);
    scale = std::min(scale, 1.0f);
    const Vec2 size{tw * scale, th * scale};
    const Vec2 c = canvas.center();
    return {c - size * 0.5f, c + size * 0.5f};
}

std::optional<CanvasPaintResult> paint_canvas_scene(PaintContext& ctx, elements::DrawingState& drawing,
                                                    const SceneInputs& scene, const PaintInputs& in, LogoState logos) {
    const Rect r = canvas_paint_rect(drawing, scene);
    const bool clipped = scene.transform.active();
    // This clip also covers the backdrop, which is painted before paint_canvas sets its own.
    if (clipped) ctx.painter.push_clip(r);

    if (!scene.video_background_active && scene.backdrop) {
        ctx.painter.image(*scene.backdrop, backdrop_rect(scene, r), Rgba8{255, 255, 255, 255});
    }

    std::optional<CanvasPaintResult> result;
    // With the overlay hidden the backdrop is still painted, and the empty result tells the caller
    // that there are no mark rectangles.
    if (!scene.capture_hides_overlay && !scene.overlay_suppressed) {
        // One copy serves the whole pass, so all layers of a frame are painted with the same
        // settings.
        const settings::Settings snapshot = settings::get();
        result = paint_canvas(ctx, drawing, r, snapshot, in, logos);
    }
    if (clipped) ctx.painter.pop_clip();
    return result;
}

}  // namespace canvas
