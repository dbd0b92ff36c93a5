#pragma once
// The embedded fonts in the GUI toolkit. The interface text is set in DejaVu Sans (and DejaVu
// Sans Mono where a fixed pitch is wanted), installed first in ImGui's own atlas. The 35
// embedded faces of rich text are registered under their font names ("DejaVuSans-Bold",
// "CaveatBrush") in an atlas of their own; the canvas binds its faces to them through
// elements::face_font (canvas_faces). ImGui bakes every glyph up front and its
// 16-bit characters stop at U+FFFF, so only Latin text and the few symbols the interface uses
// are baked.
//
// Only the faces in use are baked: the canvas binds every face whose font is embedded as
// pending (canvas::FontFaces::set_pending), draws a pending face with its fallback (at last the
// interface font) and notes that it was asked for. At the start of a frame the faces asked for
// are added to the wanted fonts, and a worker bakes the wanted fonts into a new alpha-only
// atlas while the window runs; the UI thread uploads its texture and swaps the atlas in at the
// start of a later frame, never while a frame draws. Text drawn with a face binds that atlas's
// texture (the font's ContainerAtlas->TexID).

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/font_faces.hpp"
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
    std::set<std::string, std::less<>> missing;          // asked for, but not embedded or unreadable
    // The baked atlas's coverage, one byte per pixel, until it is uploaded.
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> alpha;
    FaceAtlas();
    FaceAtlas(FaceAtlas&&) noexcept;
    FaceAtlas& operator=(FaceAtlas&&) noexcept;
    ~FaceAtlas();
};

struct AppFonts {
    ImFont* proportional = nullptr;  // the interface's default font
    ImFont* monospace = nullptr;
    bool bake_faces = false;  // whether faces are baked at all (tests without a renderer leave it off)
    std::optional<FaceAtlas> face_atlas;  // once built and uploaded
    std::optional<resources::TextureHandle> face_texture;
    // Font names the canvas asked for; a build bakes them all.
    std::set<std::string, std::less<>> wanted;
    std::set<std::string, std::less<>> unavailable;  // wanted names a build could not bake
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

// Builds an atlas of the faces `font_names` and its coverage. Needs no GUI context; runs on a
// worker. A name without an embedded file (or whose file does not load) is left out and listed
// as missing; with no face at all the build fails.
[[nodiscard]] util::Result<FaceAtlas> build_face_atlas(std::set<std::string, std::less<>> font_names);

// Uploads the coverage as the atlas's single-channel texture and makes the faces available. UI
// thread, with the GL context current.
[[nodiscard]] util::Status adopt_face_atlas(AppFonts& fonts, FaceAtlas atlas);

// Frame start: takes a finished build in. True when the baked faces changed (the canvas binds
// them anew). A build that failed leaves the faces as they were and its fonts unavailable for
// the run, and returns its error.
[[nodiscard]] util::Result<bool> take_face_build(AppFonts& fonts);

// The canvas faces over the baked ones: a face whose font is baked draws with it; one whose font
// is embedded but not baked is pending; the interface font is the last fallback.
[[nodiscard]] canvas::FontFaces canvas_faces(const AppFonts& fonts);

// Frame start: adds the fonts of the faces `asked` to the wanted ones and, when some wanted font
// is neither baked nor known to be unavailable and no build runs, starts a build of them all.
// True when a build was started.
bool request_faces(AppFonts& fonts, const std::vector<canvas::FaceId>& asked);

}  // namespace app
