#pragma once
// Font faces of the canvas: a family with its bold and italic flags. Sixty faces exist (fifteen
// families in four styles); the font registry binds each face name (elements::face_name) to a
// font.
//
// GlyphMetrics is the seam between text layout and the GUI toolkit's fonts: layout asks only
// for advances and vertical metrics, so it runs in tests with a fake of known numbers.

#include <cstddef>
#include <cstdint>

#include "elements/font_family.hpp"

namespace canvas {

struct FaceId {
    elements::FontFamily family = elements::FontFamily::SansSerif;
    bool bold = false;
    bool italic = false;

    // 0 … 59: family × 4 + bold × 2 + italic.
    [[nodiscard]] constexpr size_t index() const {
        return static_cast<size_t>(family) * 4 + (bold ? 2 : 0) + (italic ? 1 : 0);
    }
    bool operator==(const FaceId&) const = default;
};
inline constexpr size_t kFaceCount = elements::kFontFamilyCount * 4;

// The face of single-line labels (marker labels, stroke names, the user-name stamp).
inline constexpr FaceId kLabelFace{elements::FontFamily::SansSerif, false, false};

// Vertical metrics of a face for a font size of 1; multiply by the size.
struct FaceMetrics {
    float ascent = 0.0f;  // from the top of the line to the baseline
    float height = 0.0f;  // line height of the face
};

class GlyphMetrics {
public:
    virtual ~GlyphMetrics() = default;
    [[nodiscard]] virtual FaceMetrics face_metrics(FaceId face) const = 0;
    // Horizontal advance of a character for a font size of 1.
    [[nodiscard]] virtual float advance(FaceId face, char32_t code_point) const = 0;
    // Changes whenever the faces change, so that layouts made with the old ones are made again.
    [[nodiscard]] virtual uint64_t generation() const { return 0; }
};

}  // namespace canvas
