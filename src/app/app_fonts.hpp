#pragma once
// The embedded fonts in the GUI toolkit's atlas. The interface text is set in DejaVu Sans (and
// DejaVu Sans Mono where a fixed pitch is wanted); the 28 embedded faces of rich text are
// registered once each under their font names ("DejaVuSans-Bold", "CaveatBrush"), and a text
// family's style finds its face through elements::face_font. ImGui's 16-bit characters stop
// at U+FFFF, so only Latin text and the few symbols the interface uses are baked.

#include <array>
#include <map>
#include <string>
#include <string_view>

#include "elements/font_family.hpp"
#include "util/result.hpp"

struct ImFont;
struct ImFontAtlas;

namespace app {

// Font names of the embedded faces, in registration order.
inline constexpr std::array<std::string_view, 28> kEmbeddedFaceNames = {
    "DejaVuSans",           "DejaVuSans-Bold",         "DejaVuSans-Oblique",     "DejaVuSans-BoldOblique",
    "DejaVuSansMono",       "DejaVuSansMono-Bold",     "DejaVuSansMono-Oblique", "DejaVuSansMono-BoldOblique",
    "DejaVuSerif",          "DejaVuSerif-Bold",        "DejaVuSerif-Italic",     "DejaVuSerif-BoldItalic",
    "LiberationSans",       "LiberationSans-Bold",     "LiberationSans-Italic",  "LiberationSans-BoldItalic",
    "LiberationSerif",      "LiberationSerif-Bold",    "LiberationSerif-Italic", "LiberationSerif-BoldItalic",
    "LiberationMono",       "LiberationMono-Bold",     "LiberationMono-Italic",  "LiberationMono-BoldItalic",
    "CaveatBrush",          "Roboto",                  "DancingScript",          "ComicNeue",
};

// Pixel sizes the fonts are baked at: interface text, and the rich-text faces (drawn scaled).
inline constexpr float kInterfaceFontSize = 14.0f;
inline constexpr float kFaceBakeSize = 32.0f;

struct AppFonts {
    ImFont* proportional = nullptr;  // the interface's default font
    ImFont* monospace = nullptr;
    std::map<std::string, ImFont*, std::less<>> faces;  // by font name

    // The face registered under `font_name`; null when it is not embedded.
    [[nodiscard]] ImFont* face(std::string_view font_name) const;
    // The face that draws a family's style.
    [[nodiscard]] ImFont* family_face(elements::FontFamily family, bool bold, bool italic) const;
};

// Adds the interface fonts (made the atlas's first font, so ImGui uses it by default) and the
// embedded faces to `atlas`, reading the files in place from the program's resources. The atlas
// is built on its next use (the renderer uploads it anew). Fails when DejaVu Sans is missing
// from the resources; a missing rich-text face is left out (its family falls back to the
// interface font where it is drawn).
[[nodiscard]] util::Result<AppFonts> install_app_fonts(ImFontAtlas& atlas);

}  // namespace app
