#pragma once
// The embedded fonts in the GUI toolkit. The interface text is set in DejaVu Sans (and DejaVu
// Sans Mono where a fixed pitch is wanted), installed first in ImGui's own atlas. The 35
// embedded faces of rich text are registered once each under their font names
// ("DejaVuSans-Bold", "CaveatBrush"); the canvas binds its faces to them through
// elements::face_font (canvas::bind_font_faces). ImGui bakes every glyph up front and its
// 16-bit characters stop at U+FFFF, so only Latin text and the few symbols the interface uses
// are baked.
//
// Baking 35 faces takes far longer than a start may, so the faces go into an atlas of their
// own that a worker builds while the window already runs; the UI thread uploads its texture
// when it arrives. Text drawn with a face binds that atlas's texture (the font's
// ContainerAtlas->TexID); until the faces are in, face() has none and callers draw with the
// interface font.

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "resources/image.hpp"
#include "resources/texture.hpp"
#include "util/background_job.hpp"
#include "util/result.hpp"

struct ImFont;
struct ImFontAtlas;

namespace app {

// Font names of the embedded faces, in registration order.
inline constexpr std::array<std::string_view, 35> kEmbeddedFaceNames = {
    "DejaVuSans",           "DejaVuSans-Bold",         "DejaVuSans-Oblique",     "DejaVuSans-BoldOblique",
    "DejaVuSansMono",       "DejaVuSansMono-Bold",     "DejaVuSansMono-Oblique", "DejaVuSansMono-BoldOblique",
    "DejaVuSerif",          "DejaVuSerif-Bold",        "DejaVuSerif-Italic",     "DejaVuSerif-BoldItalic",
    "LiberationSans",       "LiberationSans-Bold",     "LiberationSans-Italic",  "LiberationSans-BoldItalic",
    "LiberationSerif",      "LiberationSerif-Bold",    "LiberationSerif-Italic", "LiberationSerif-BoldItalic",
    "LiberationMono",       "LiberationMono-Bold",     "LiberationMono-Italic",  "LiberationMono-BoldItalic",
    "Roboto",               "Roboto-Bold",             "Roboto-Italic",          "Roboto-BoldItalic",
    "ComicNeue",            "ComicNeue-Bold",          "ComicNeue-Italic",       "ComicNeue-BoldItalic",
    "DancingScript",        "DancingScript-Bold",      "CaveatBrush",
};

// Pixel sizes the fonts are baked at: interface text, and the rich-text faces (drawn scaled).
inline constexpr float kInterfaceFontSize = 14.0f;
inline constexpr float kFaceBakeSize = 32.0f;

// The rich-text faces, baked into their own atlas.
struct FaceAtlas {
    std::unique_ptr<ImFontAtlas> atlas;
    std::map<std::string, ImFont*, std::less<>> faces;  // by font name
    resources::RgbaImage pixels;  // the baked atlas, until it is uploaded
    FaceAtlas();
    FaceAtlas(FaceAtlas&&) noexcept;
    FaceAtlas& operator=(FaceAtlas&&) noexcept;
    ~FaceAtlas();
};

struct AppFonts {
    ImFont* proportional = nullptr;  // the interface's default font
    ImFont* monospace = nullptr;
    std::optional<FaceAtlas> face_atlas;  // once built and uploaded
    std::optional<resources::TextureHandle> face_texture;
    util::BackgroundJob<util::Result<FaceAtlas>> building;  // the worker "font-faces"

    AppFonts() = default;
    AppFonts(AppFonts&&) = default;
    AppFonts& operator=(AppFonts&&) = default;
    // Faces still being baked are waited for, so that the process does not end under the worker.
    ~AppFonts();

    // The face registered under `font_name`; null when it is not embedded or not in yet.
    [[nodiscard]] ImFont* face(std::string_view font_name) const;
};

// Replaces ImGui's default font with the interface fonts in `atlas` (the first is ImGui's
// default), reading the files in place from the program's resources. The atlas is built on its
// next use. Fails when DejaVu Sans is missing from the resources.
[[nodiscard]] util::Result<AppFonts> install_interface_fonts(ImFontAtlas& atlas);

// Builds the faces' atlas and its pixels. Needs no GUI context; runs on a worker. A face whose
// file is missing is left out.
[[nodiscard]] util::Result<FaceAtlas> build_face_atlas();

// Uploads the pixels as the atlas's texture and makes the faces available. UI thread, with
// the GL context current.
[[nodiscard]] util::Status adopt_face_atlas(AppFonts& fonts, FaceAtlas atlas);

}  // namespace app
