#pragma once
// The valve-timing simulator: nine prepared pictures of a timing belt and a cylinder-pressure
// chart, one for each combination of the intake and the exhaust camshaft set one tooth back
// ("-1"), correct ("OK") or one tooth forward ("+1"). Two groups of three buttons stand above
// the two camshaft pulleys of the picture; a help window explains it once per opening until the
// user turns that off. Nothing is computed: the waves are in the pictures.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include <imgui.h>

#include "resources/icon_texture.hpp"
#include "resources/image.hpp"
#include "resources/texture.hpp"
#include "ui/widgets/dialog_keys.hpp"
#include "ui/widgets/dialog_viewport.hpp"

namespace ui {

struct WavesDialogState {
    std::optional<resources::TextureHandle> help_icon;                  // "waves_help_icon"
    std::array<std::optional<resources::TextureHandle>, 9> wave_textures;  // uploaded on first display
    std::array<std::optional<resources::RgbaImage>, 9> wave_images;
    uint32_t intake_step = 1;   // 0 "-1", 1 "OK", 2 "+1"
    uint32_t exhaust_step = 1;
    bool open = false;
    bool images_loaded = false;
    bool help_open = false;
    bool dont_show_again = false;
    bool help_icon_tried = false;
};

namespace waves_animation_dialog {

inline constexpr uint64_t kViewportId = 0x5156'0000'0000'0a21ULL;
inline constexpr uint64_t kHelpViewportId = 0x5156'0000'0000'0a22ULL;
inline const ImVec2 kInnerSize{1100.0f, 550.0f};
inline const ImVec2 kHelpInnerSize{500.0f, 250.0f};
// The pictures' size and where their two pulleys are centred, in pixels.
inline constexpr float kPictureWidth = 1167.0f, kPictureHeight = 472.0f;
inline constexpr float kIntakePulleyX = 91.0f, kExhaustPulleyX = 262.0f;

// "waves/00.png" .. "waves/22.png" for the picture index intake × 3 + exhaust.
[[nodiscard]] std::string picture_name(uint32_t index);

// The toolbar entry: both camshafts "OK", open, the pictures decoded unless they are, and the
// help shown when the settings ask for it.
void open(WavesDialogState& s);

// One frame of the simulator window (the dialog host's body). `upload` makes textures.
void show_viewport(app::DialogWindowFrame& w, WavesDialogState& s, const DialogKeys& keys,
                   const resources::TextureUploader& upload);

// The controls row and the picture.
void waves_body(WavesDialogState& s, const resources::TextureUploader& upload);

// The help window's contents, and its closing on its keys or close button.
void waves_help_body(WavesDialogState& s, const DialogKeys& keys);
// Closes the help; a ticked checkbox turns the help off for good (the setting is saved).
void waves_close_help(WavesDialogState& s);

}  // namespace waves_animation_dialog

}  // namespace ui
