#pragma once
// The fifteen font families of rich text, with the label the text toolbar shows, the embedded
// fonts that draw each style, and whether the GUI toolkit also slants an italic run.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "util/json.hpp"
#include "util/result.hpp"

namespace elements {

enum class FontFamily : uint8_t {
    SansSerif,
    Monospace,
    Serif,
    Handwriting,
    Roboto,
    OpenSans,
    Lato,
    DancingScript,
    ComicNeue,
    UbuntuMono,
    LiberationSans,
    LiberationSerif,
    LiberationMono,
    NotoSans,
    NotoSerif,
};
inline constexpr size_t kFontFamilyCount = 15;

struct FontFamilyInfo {
    std::string_view name;   // the value's name, as written in JSON and used for face names
    std::string_view label;  // what the text toolbar shows
    // Names of the embedded fonts drawing each style, as registered at start.
    std::string_view regular;
    std::string_view bold;
    std::string_view italic;
    std::string_view bold_italic;
    bool slant_italic;  // the toolkit also slants the glyphs of an italic run
};

[[nodiscard]] const FontFamilyInfo& font_family_info(FontFamily f);
// The fifteen value names in declaration order.
[[nodiscard]] std::span<const std::string_view> font_family_names();
[[nodiscard]] std::string_view font_family_name(FontFamily f);
// Exact, case-sensitive match of a value name.
[[nodiscard]] std::optional<FontFamily> font_family_from_name(std::string_view name);
// A name string, or {"Name": null}; anything else fails.
[[nodiscard]] util::Result<FontFamily> font_family_from_json(const util::json::Value& v);

// The families the text toolbar offers, in its order.
[[nodiscard]] std::span<const FontFamily> toolbar_font_families();

// The face a run is set in: the value name plus "-BoldItalic", "-Bold", "-Italic" or nothing.
[[nodiscard]] std::string face_name(FontFamily f, bool bold, bool italic);
// The embedded font that draws that face.
[[nodiscard]] std::string_view face_font(FontFamily f, bool bold, bool italic);

}  // namespace elements
