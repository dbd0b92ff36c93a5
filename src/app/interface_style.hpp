#pragma once
// The look of the interface: DejaVu Sans as the interface font (the GUI toolkit's own bitmap
// font stays behind it for glyphs it lacks), and windows drawn opaque so that dialogs and
// modals do not let the canvas show through.

#include "util/result.hpp"

struct ImFontAtlas;
struct ImGuiStyle;

namespace app {

inline constexpr float kInterfaceFontSize = 15.0f;

// Adds the interface font to the GUI context's atlas and makes it the default font; the atlas
// is rebuilt afterwards with the canvas fonts. Fails only when the embedded font is missing.
[[nodiscard]] util::Status add_interface_font(ImFontAtlas& atlas);

void apply_interface_style(ImGuiStyle& style);

}  // namespace app
