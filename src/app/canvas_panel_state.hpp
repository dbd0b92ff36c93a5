#pragma once
// What the central canvas panel keeps between frames besides the canvas group: the requests it
// consumes (fit a new backdrop, flash after a clear), the flash in progress, and the canvas
// background's texture it paints.

#include <optional>

#include "resources/texture.hpp"

namespace app {

struct CanvasPanelState {
    // A new backdrop image was chosen: the drawing's authoring rectangle becomes the image's
    // fitted rectangle once its texture exists (and no video plays).
    bool fit_authoring_rect_to_backdrop = false;
    // The drawing was cleared (or a new case started, or the backdrop closed): flash the canvas.
    bool canvas_cleared = false;
    std::optional<double> clear_flash_start;  // input time the running flash started

    // A screen grab waits: the backdrop is painted without the drawing and without the bars.
    bool capture_hides_overlay = false;
    // The loading overlay covers the canvas: nothing of the drawing is painted.
    bool case_loading = false;

    // The backdrop image's texture, when one is shown.
    std::optional<resources::TextureHandle> backdrop;
};

}  // namespace app
