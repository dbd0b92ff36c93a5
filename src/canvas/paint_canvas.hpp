#pragma once
// The canvas painter's per-frame entry: the backdrop image, then the whole overlay in layers
// (template lines, template labels, pressure-waveform overlay, arrows, text boxes, circles,
// reluctor-wheel ticks, the removal hint, logos and stamp), all in drawing coordinates.
//
// What the painter needs of the App's interaction state arrives in PaintInputs, filled by the
// App from its canvas input state and active tool every frame.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "canvas/element_painting.hpp"
#include "canvas/geometry.hpp"
#include "canvas/logos.hpp"
#include "canvas/paint_context.hpp"
#include "canvas/painter.hpp"
#include "elements/drawing.hpp"
#include "settings/settings.hpp"

namespace canvas {

struct PaintInputs {
    // Copies of the canvas input state's selection and hover; `selected_text_box` is also the
    // edited box.
    std::optional<size_t> selected_arrow;
    std::optional<size_t> selected_text_box;
    std::optional<size_t> selected_circle;
    std::optional<size_t> hovered_arrow;
    std::optional<size_t> hovered_text_box;
    std::optional<size_t> hovered_circle;
    bool overlay_hovered = false;
    // From the active tool: the pressure-waveform overlay is selected (OverlaySelected); the
    // company logo is being dragged (DragLogo).
    bool overlay_selected = false;
    bool logo_dragged = false;
    bool caret_visible = false;  // blink phase of the caret
    TypingStyle typing_style;
};

// Where the marks were painted, in drawing coordinates (App::painted_rects): the logos and the
// template's labels.
struct CanvasPaintResult : LogoRects {
    std::vector<Rect> labels;
};

struct LogoState {
    CompanyLogoCache& company;
    AppLogoCache& app;
    const LogoServices& services;
};

// Paints the overlay inside the paint rect R and returns the rectangles of the marks. Writes
// each text box's `layout_height`; reads nothing else mutable.
CanvasPaintResult paint_canvas(PaintContext& ctx, elements::DrawingState& drawing, const Rect& paint_rect,
                               const settings::Settings& s, const PaintInputs& in, LogoState logos);

struct SceneInputs {
    Rect canvas_rect;  // the panel's canvas rectangle, screen points
    CanvasTransform transform;
    std::optional<resources::TextureHandle> backdrop;
    bool video_background_active = false;
    bool capture_hides_overlay = false;
    bool overlay_suppressed = false;
};

// R: the drawing's authoring rect while the transform is active and the rect is set, else the
// canvas rect.
[[nodiscard]] Rect canvas_paint_rect(const elements::DrawingState& drawing, const SceneInputs& scene);

// Where the backdrop is painted: R while the transform is active; otherwise the texture fitted
// into the canvas rect (never enlarged) and centred, or the canvas rect itself for a texture
// without a size.
[[nodiscard]] Rect backdrop_rect(const SceneInputs& scene, const Rect& paint_rect);

// The panel's paint step: the backdrop, then the overlay unless a capture hides it or the
// loading overlay covers the window. Returns the marks' rectangles when the overlay was painted
// (the App keeps the previous ones otherwise). `ctx.painter` must map through scene.transform.
// The settings snapshot is taken once, here.
std::optional<CanvasPaintResult> paint_canvas_scene(PaintContext& ctx, elements::DrawingState& drawing,
                                                    const SceneInputs& scene, const PaintInputs& in, LogoState logos);

}  // namespace canvas
