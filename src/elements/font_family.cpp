/*
 * Maps each font family to its JSON name, toolbar label and embedded fonts through one constant
 * table indexed by the enum value. Names are derived from that table, and both name lookups turn a
 * matching index straight back into the enum. The table rows must therefore stay in the enum's
 * declaration order.
 */
#include "elements/font_family.hpp"

#include "elements/json_rules.hpp"

namespace elements {

namespace {

// Families without a font of their own draw with a related embedded face; a style without a
// face of its own (no bold Caveat Brush, no italic Dancing Script) draws with a related style.
constexpr std::array<FontFamilyInfo, kFontFamilyCount> kFamilies{{
    {"SansSerif", "DejaVu Sans", "DejaVuSans", "DejaVuSans-Bold", "DejaVuSans-Oblique", "DejaVuSans-BoldOblique",
     false},
    {"Monospace", "DejaVu Mono", "DejaVuSansMono", "DejaVuSansMono-Bold", "DejaVuSansMono-Oblique",
     "DejaVuSansMono-BoldOblique", false},
    {"Serif", "DejaVu Serif", "DejaVuSerif", "DejaVuSerif-Bold", "DejaVuSerif-Italic", "DejaVuSerif-BoldItalic",
     false},
    {"Handwriting", "Caveat Brush", "CaveatBrush", "CaveatBrush", "CaveatBrush", "CaveatBrush", true},
    {"Roboto", "Roboto", "Roboto", "Roboto-Bold", "Roboto-Italic", "Roboto-BoldItalic", true},
    {"OpenSans", "Open Sans", "LiberationSans", "LiberationSans-Bold", "LiberationSans-Italic",
     "LiberationSans-BoldItalic", true},
    {"Lato", "Lato", "LiberationSans", "LiberationSans-Bold", "LiberationSans-Italic", "LiberationSans-BoldItalic",
     true},
    {"DancingScript", "Dancing Script", "DancingScript", "DancingScript-Bold", "DancingScript", "DancingScript-Bold",
     true},
    {"ComicNeue", "Comic Neue", "ComicNeue", "ComicNeue-Bold", "ComicNeue-Italic", "ComicNeue-BoldItalic", true},
    {"UbuntuMono", "Ubuntu Mono", "LiberationMono", "LiberationMono-Bold", "LiberationMono-Italic",
     "LiberationMono-BoldItalic", true},
    {"LiberationSans", "Arial", "LiberationSans", "LiberationSans-Bold", "LiberationSans-Italic",
     "LiberationSans-BoldItalic", false},
    {"LiberationSerif", "Times New Roman", "LiberationSerif", "LiberationSerif-Bold", "LiberationSerif-Italic",
     "LiberationSerif-BoldItalic", false},
    {"LiberationMono", "Courier New", "LiberationMono", "LiberationMono-Bold", "LiberationMono-Italic",
     "LiberationMono-BoldItalic", false},
    {"NotoSans", "Noto Sans", "LiberationSans", "LiberationSans-Bold", "LiberationSans-Italic",
     "LiberationSans-BoldItalic", true},
    {"NotoSerif", "Noto Serif", "LiberationSerif", "LiberationSerif-Bold", "LiberationSerif-Italic",
     "LiberationSerif-BoldItalic", true},
}};

// Built at compile time from the family table, so the two cannot drift apart. A separate
// contiguous array is needed because the variant reader takes a span of names, and index i here is
// the enum value i.
constexpr std::array<std::string_view, kFontFamilyCount> kNames = [] {
    std::array<std::string_view, kFontFamilyCount> names{};
    for (size_t i = 0; i < kFontFamilyCount; ++i) {
        names[i] = kFamilies[i].name;
    }
    return names;
}();

// A chosen subset in display order, unrelated to enum order. Families left out can still be read
// from JSON.
constexpr std::array<FontFamily, 7> kToolbar{FontFamily::LiberationSans, FontFamily::LiberationSerif,
                                             FontFamily::LiberationMono, FontFamily::Roboto,
                                             FontFamily::ComicNeue,      FontFamily::DancingScript,
                                             FontFamily::Handwriting};

}  // namespace

// The enum value is used as an index without a range check, so `f` must be one of the declared
// families. The reference points into static storage and stays valid for the whole run.
const FontFamilyInfo& font_family_info(FontFamily f) { return kFamilies[static_cast<size_t>(f)]; }

std::span<const std::string_view> font_family_names() { return kNames; }

std::string_view font_family_name(FontFamily f) { return font_family_info(f).name; }

// Matches the value name, not the toolbar label: "LiberationSans" is found at index 10, while its
// label "Arial" gives no result.
std::optional<FontFamily> font_family_from_name(std::string_view name) {
    for (size_t i = 0; i < kFontFamilyCount; ++i) {
        if (kNames[i] == name) {
            return static_cast<FontFamily>(i);
        }
    }
    return std::nullopt;
}

// Accepts the plain name or a one-key object with null. The cast is in range because a successful
// read returns an index into `kNames`, which has one entry per family.
util::Result<FontFamily> font_family_from_json(const util::json::Value& v) {
    auto index = json_rules::read_unit_variant(v, kNames);
    if (!index) {
        return std::unexpected(std::move(index).error());
    }
    return static_cast<FontFamily>(*index);
}

std::span<const FontFamily> toolbar_font_families() { return kToolbar; }

// Built from the family's own name, even when a related font draws it: bold Lato gives "Lato-Bold"
// here, while `face_font` gives "LiberationSans-Bold". The two results are not interchangeable.
std::string face_name(FontFamily f, bool bold, bool italic) {
    std::string name(font_family_name(f));
    // The combined style has to be tested first, otherwise a bold italic run would stop at the
    // bold branch and lose its italic suffix.
    if (bold && italic) {
        name += "-BoldItalic";
    } else if (bold) {
        name += "-Bold";
    } else if (italic) {
        name += "-Italic";
    }
    return name;
}

// Picks the table column for the style. Each column is filled for every family, so there is no
// fallback step: italic Handwriting simply finds "CaveatBrush" again. The returned view refers to
// static text.
std::string_view face_font(FontFamily f, bool bold, bool italic) {
    const auto& info = font_family_info(f);
    if (bold && italic) return info.bold_italic;
    if (bold) return info.bold;
    if (italic) return info.italic;
    return info.regular;
}

}  // namespace elements
