#pragma once
// The GUI toolkit's fonts behind the sixty canvas faces, and their glyph metrics for layout.
//
// Font files come through a FontFileSource, looked up by the font names of
// elements::FontFamilyInfo ("DejaVuSans-Bold", "LiberationSerif-Italic").

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "canvas/font_face.hpp"
#include "util/result.hpp"

struct ImFont;
struct ImFontAtlas;

namespace canvas {

using FontFileSource = std::function<std::optional<std::vector<uint8_t>>(std::string_view font_name)>;

// The fonts embedded in the program: "fonts/<name>.ttf", else "fonts/<name>-Regular.ttf".
[[nodiscard]] FontFileSource embedded_font_files();

class FontFaces final : public GlyphMetrics {
public:
    void set(FaceId face, ImFont* font);
    // The face has a font that is not loaded yet: until it is, the face draws like a face
    // without one, and asking for it is noted (asked_pending), so that its owner loads it.
    void set_pending(FaceId face);
    // The font drawn when neither the face, the SansSerif face of its style nor the label face
    // has one (the interface font while the faces load).
    void set_fallback(ImFont* font);
    // The face's font; a face without one uses the SansSerif face of its style, else the label
    // face's font, else the fallback.
    [[nodiscard]] ImFont* font(FaceId face) const;
    // The pending faces that font() was asked for since the last call, and forgets them.
    [[nodiscard]] std::vector<FaceId> take_asked_pending();

    [[nodiscard]] FaceMetrics face_metrics(FaceId face) const override;
    [[nodiscard]] float advance(FaceId face, char32_t code_point) const override;
    // Unique to each binding made by `set` in the process (copies keep it).
    [[nodiscard]] uint64_t generation() const override { return generation_; }

private:
    void bump();

    std::array<ImFont*, kFaceCount> fonts_{};
    ImFont* fallback_ = nullptr;
    std::bitset<kFaceCount> pending_;
    // Noted by the const lookups that layout and painting make, on the UI thread alone.
    mutable std::bitset<kFaceCount> asked_;
    uint64_t generation_ = 0;
};

// The toolkit font registered under a font name; null when there is none.
using FontLookup = std::function<ImFont*(std::string_view font_name)>;

// Binds each of the sixty faces to the font that draws it (elements::face_font), asking
// `lookup` once per distinct font name. A face whose font is missing draws with the SansSerif
// face of the same style. Fails when there is no SansSerif regular font.
[[nodiscard]] util::Result<FontFaces> bind_font_faces(const FontLookup& lookup);

// Adds the fonts of all sixty faces to `atlas` (each distinct font once), baked at `bake_size`
// pixels, and binds the faces to them; the atlas must be built afterwards. Fails when the
// SansSerif regular font cannot be loaded.
[[nodiscard]] util::Result<FontFaces> add_font_faces(ImFontAtlas& atlas, const FontFileSource& source,
                                                     float bake_size);

}  // namespace canvas
