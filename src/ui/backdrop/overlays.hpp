#pragma once
// Which backdrop overlay the frame shows over the canvas: the loading overlay while a loaded
// case's backdrop is still on its way (for at most 8 s after the case was applied), else the
// offline notice when the chosen backdrop could not be fetched. Never either over a video.

#include <optional>

namespace ui {

inline constexpr double kBackdropLoadingSeconds = 8.0;

struct BackdropOverlayInputs {
    double now = 0;                             // input time
    bool video_backdrop = false;
    bool backdrop_requested = false;            // CanvasBackground::requested() holds a key
    bool backdrop_texture = false;              // CanvasBackground::texture() is set
    bool load_failed = false;                   // CanvasBackground::load_failed()
    std::optional<double> loading_until;        // set when a case was applied
};

struct BackdropOverlays {
    bool loading_overlay = false;  // covers the window; the canvas paints no template meanwhile
    bool offline_notice = false;
    bool clear_loading_until = false;  // the deadline has served its purpose
};

[[nodiscard]] BackdropOverlays backdrop_overlays(const BackdropOverlayInputs& in);

}  // namespace ui
