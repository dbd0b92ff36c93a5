#pragma once
// The canvas painter as the application runs it: the fonts its faces draw with, the two logo
// caches, the painter each frame paints with, and what the painter reads of the canvas state
// each frame.
//
// The embedded faces are baked by a worker while the window already runs (frame/app_fonts.hpp);
// until they arrive every face draws in the interface font, so the drawing is painted and its
// text can be edited from the first frame.

#include <functional>
#include <memory>

#include "canvas/font_faces.hpp"
#include "canvas/logos.hpp"
#include "canvas/paint_canvas.hpp"
#include "canvas/text_layout_cache.hpp"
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
    bool ready = false;  // the faces have a font to draw with; painting runs from then on
    canvas::CompanyLogoCache company_logo;
    canvas::AppLogoCache app_logo;
    canvas::LogoServices logo_services = canvas::logo_services();
    canvas::TextLayoutCache text_layouts;  // the text boxes' layouts, kept between frames
    // The painter each frame paints the canvas with. Replaceable, so that a caller can also see
    // what was painted (a test records it beside the toolkit's painter).
    CanvasPainterFactory make_painter = toolkit_painter;
};

// The canvas draws and lays out its text with `faces` from now on: the painter reads
// `paint.faces`, text editing reads them through `canvas.text_metrics`. Faces without a label
// font leave both as they are.
void use_canvas_faces(CanvasPaintState& paint, interaction::CanvasState& canvas, const canvas::FontFaces& faces);

// The caret shows for the first half of every 1.06 s blink period of the caret clock.
[[nodiscard]] bool caret_visible(double caret_clock);

// The painter's view of the canvas state: selection, hover, the tool's meaning for painting,
// the caret's blink phase and the style of the next typed text.
[[nodiscard]] canvas::PaintInputs paint_inputs(const interaction::CanvasState& c);

// Whether painting with `in` shows a selection: a selection frame, a selected overlay, a
// dragged logo or the caret of the edited (selected) box. None of it belongs in a screen copy
// of the canvas.
[[nodiscard]] bool shows_editing_state(const canvas::PaintInputs& in);

// The painted marks as the input handler keeps them.
[[nodiscard]] interaction::CanvasPaintResult painted_rects(const canvas::CanvasPaintResult& r);

}  // namespace app
