#pragma once
// The floating toolbar over the lower edge of the canvas while a video is the background:
// play and pause, frame steps, the in and out marks, the scrub bar with its thumbnail preview,
// the time label and the action buttons. It keeps no state of its own between frames.

#include <array>
#include <filesystem>
#include <optional>
#include <span>

#include <imgui.h>

#include "app/video/scrub_logic.hpp"

namespace ui::video_scrub_toolbar {

struct ScrubToolbarOutput {
    std::optional<app::VideoAddRequest> request;  // the add or send button was clicked
    bool pointer_over = false;                    // the pointer is over the toolbar
    bool close_requested = false;                 // the close button was clicked
    // The save button was clicked: the frame loop asks where to and copies this file there.
    std::optional<std::filesystem::path> save_requested;
    bool repaint = false;  // the marks pulse: draw the next frame too
    // Where the scrub bar was drawn (min x, min y, max x, max y in screen points), when shown.
    std::optional<std::array<float, 4>> bar_rect;
};

// Once per frame while the video background is active. `right_limit`: the right edge the
// toolbar keeps within (NaN for none); `offer_add`: a diagnostic is open and writable;
// `pulse_marks`: the in and out buttons pulse; `keys`: the frame's presses of the toolbar's
// keys, in order; `monospace`: the font of the time labels (the default font when null).
[[nodiscard]] ScrubToolbarOutput show(app::VideoBackground& bg, float right_limit, bool offer_add, bool pulse_marks,
                                      std::span<const ScrubKeyPress> keys, ImFont* monospace);

}  // namespace ui::video_scrub_toolbar
