/*
 * Chooses the overlay from one frame's inputs and keeps no state between calls.
 */
#include "ui/backdrop/overlays.hpp"

namespace ui {

BackdropOverlays backdrop_overlays(const BackdropOverlayInputs& in) {
    BackdropOverlays out;
    out.loading_overlay = !in.video_backdrop && in.backdrop_requested && !in.backdrop_texture && in.loading_until &&
                          in.now < *in.loading_until;
    // With a deadline of 108, now = 108 already ends the overlay and clears it.
    out.clear_loading_until = !out.loading_overlay && in.loading_until.has_value();
    out.offline_notice = !out.loading_overlay && !in.video_backdrop && in.load_failed;
    return out;
}

}  // namespace ui
