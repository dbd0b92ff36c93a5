#pragma once
// Glyph metrics with round numbers, so that layout results can be worked out by hand: every
// character advances 0.5 × size (bold faces 0.6 × size, the space always 0.25 × size); every
// face has ascent 0.8 × size and line height 1.25 × size, except the Monospace family whose
// ascent is 0.7 × size and line height 1.5 × size.

#include "canvas/font_face.hpp"

namespace canvas::testing {

class FakeMetrics final : public GlyphMetrics {
public:
    [[nodiscard]] FaceMetrics face_metrics(FaceId face) const override {
        if (face.family == elements::FontFamily::Monospace) return {0.7f, 1.5f};
        return {0.8f, 1.25f};
    }
    [[nodiscard]] float advance(FaceId face, char32_t c) const override {
        if (c == U' ') return 0.25f;
        return face.bold ? 0.6f : 0.5f;
    }
};

}  // namespace canvas::testing
