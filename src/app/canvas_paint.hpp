#pragma once
// The canvas painter as the application runs it: the canvas fonts in the GUI toolkit's atlas,
// the two logo caches, the painter each frame paints with, and what the painter reads of the
// canvas state each frame.

#include <functional>
#include <memory>

#include "canvas/font_faces.hpp"
#include "canvas/logos.hpp"
#include "canvas/paint_canvas.hpp"
#include "interaction/canvas_state.hpp"
#include "interaction/input_handler.hpp"

struct ImDrawList;

namespace app {

// Makes the painter of one frame's canvas over the given draw list, mapping through the frame's
// view transform.
using CanvasPainterFactory = std::function<std::unique_ptr<canvas::CanvasPainter>(
    ImDrawList& draw_list, const canvas::FontFaces& faces, canvas::CanvasTransform transform)>;

// The GUI toolkit's painter: what the canvas paints goes into the draw list.
[[nodiscard]] std::unique_ptr<canvas::CanvasPainter> toolkit_painter(ImDrawList& draw_list, const canvas::FontFaces& faces,
                                                                     canvas::CanvasTransform transform);

struct CanvasPaintState {
    canvas::FontFaces faces;
    bool ready = false;  // the faces are in the atlas; painting runs from then on
    canvas::CompanyLogoCache company_logo;
    canvas::AppLogoCache app_logo;
    canvas::LogoServices logo_services = canvas::logo_services();
    // The painter each frame paints the canvas with. Replaceable, so that a caller can also see
    // what was painted (a test records it beside the toolkit's painter).
    CanvasPainterFactory make_painter = toolkit_painter;
};

// The caret shows for the first half of every 1.06 s blink period of the caret clock.
[[nodiscard]] bool caret_visible(double caret_clock);

// The painter's view of the canvas state: selection, hover, the tool's meaning for painting,
// the caret's blink phase and the style of the next typed text.
[[nodiscard]] canvas::PaintInputs paint_inputs(const interaction::CanvasState& c);

// The painted marks as the input handler keeps them.
[[nodiscard]] interaction::CanvasPaintResult painted_rects(const canvas::CanvasPaintResult& r);

}  // namespace app
