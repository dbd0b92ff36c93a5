#pragma once
// What the central canvas panel keeps between frames besides the canvas group: the requests it
// consumes (fit a new backdrop), the flash in progress after a clear, and the canvas
// background whose texture it paints.

#include <memory>
#include <optional>

#include "resources/texture.hpp"
#include "ui/backdrop/canvas_background.hpp"

namespace app {

// The bottom bar's panel window: beside the canvas, not floating over it.
inline constexpr const char* kBottomBarWindow = "##bottom_bar";

struct CanvasPanelState {
    // A new backdrop image was chosen: the drawing's authoring rectangle becomes the image's
    // fitted rectangle once its texture exists (and no video plays).
    bool fit_authoring_rect_to_backdrop = false;
    // The flash after a clear (requested through the canvas group): the input time it started.
    std::optional<double> clear_flash_start;

    // A screen grab waits: the backdrop is painted without the drawing and without the bars.
    bool capture_hides_overlay = false;
    // This frame's decision of the canvas upkeep: the loading overlay covers the canvas, and
    // nothing of the drawing is painted.
    bool case_loading = false;
    // The offline notice was laid out over the canvas in the last frame: a screen copy waits
    // for frames painted without it.
    bool offline_notice_shown = false;
    // Until this input time a loaded case's backdrop may show the loading overlay while it is
    // on its way; set when a case with a backdrop is applied.
    std::optional<double> backdrop_loading_until;

    // The backdrop picture: the one source of the texture the panel paints.
    canvas_background::CanvasBackground background;
    // Where backdrop pictures come from: the open case's media once the case store provides
    // them.
    std::shared_ptr<const canvas_background::MediaSource> background_media = canvas_background::no_case_media();
    // Makes textures of decoded backdrops (needs the GL context; tests without one put their own).
    canvas_background::Uploader upload_texture = resources::upload_texture;
};

}  // namespace app
