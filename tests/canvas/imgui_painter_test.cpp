/*
 * Checks the painter that writes into a real ImGui draw list, together with the embedded fonts it
 * takes its glyphs from. The fixture opens a frame without a renderer, so the tests read the
 * results straight from the draw list's vertices and clip rectangle. A test notes the vertex
 * count, paints, and looks only at what was added since. The last test uses the same fonts for
 * layout alone and paints nothing.
 */
#include "canvas/imgui_painter.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>

#include "canvas/rich_text_layout.hpp"
#include "imgui_fixture.hpp"
#include "sample_boxes.hpp"

namespace canvas {
namespace {

using elements::FontFamily;

class ImGuiPainterTest : public testing::ImGuiFrame {};

TEST_F(ImGuiPainterTest, FontFacesGiveSaneMetrics) {
    // Metrics are fractions of the font size, so the bounds hold for any size.
    const FaceMetrics m = faces_.face_metrics(kLabelFace);
    EXPECT_GT(m.ascent, 0.6f);
    EXPECT_LT(m.ascent, 1.0f);
    EXPECT_GT(m.height, 0.9f);
    EXPECT_LT(m.height, 1.3f);
    EXPECT_LT(faces_.advance(kLabelFace, U'i'), faces_.advance(kLabelFace, U'W'));
    const FaceId mono{FontFamily::Monospace, false, false};
    EXPECT_FLOAT_EQ(faces_.advance(mono, U'i'), faces_.advance(mono, U'W'));
    // Every one of the sixty faces has an embedded font of its own.
    const FontFileSource files = embedded_font_files();
    for (size_t f = 0; f < elements::kFontFamilyCount; ++f) {
        // The two low bits of style run through the four combinations of the face's two flags.
        for (int style = 0; style < 4; ++style) {
            const auto family = static_cast<FontFamily>(f);
            const std::string_view name = elements::face_font(family, (style & 2) != 0, (style & 1) != 0);
            EXPECT_TRUE(files(name).has_value()) << name;
            EXPECT_NE(faces_.font({family, (style & 2) != 0, (style & 1) != 0}), nullptr);
        }
    }
}

TEST_F(ImGuiPainterTest, ShapesAreMappedThroughTheTransform) {
    // Scale 2, then offset (5, 5): the line's ends (0, 0) and (10, 0) land on (5, 5) and (25, 5).
    ImGuiPainter p(*dl_, faces_, {2.0f, {5, 5}});
    const int before = dl_->VtxBuffer.Size;
    p.line({0, 0}, {10, 0}, 1.0f, {255, 0, 0, 255});
    const auto v = vertices_since(before);
    ASSERT_FALSE(v.empty());
    float min_x = 1e9f, max_x = -1e9f, min_y = 1e9f, max_y = -1e9f;
    for (const auto& vert : v) {
        min_x = std::min(min_x, vert.pos.x);
        max_x = std::max(max_x, vert.pos.x);
        min_y = std::min(min_y, vert.pos.y);
        max_y = std::max(max_y, vert.pos.y);
    }
    // The tolerance of 1 leaves room for the soft edge that ImGui may add around a line.
    EXPECT_NEAR(min_x, 5.0f, 1.0f);
    EXPECT_NEAR(max_x, 25.0f, 1.0f);
    EXPECT_NEAR((min_y + max_y) / 2.0f, 5.0f, 0.01f);
    EXPECT_GE(max_y - min_y, 2.0f);  // width 1 × 2
    EXPECT_EQ(v[0].col, IM_COL32(255, 0, 0, 255));
}

TEST_F(ImGuiPainterTest, ClipsNestInDrawingCoordinates) {
    {
        ImGuiPainter p(*dl_, faces_, {2.0f, {100, 0}});
        // Clips are reported in drawing coordinates: the window's left edge 0 becomes (0 − 100) /
        // 2 = −50.
        EXPECT_EQ(p.clip_rect().min.x, -50.0f);
        p.push_clip({{0, 0}, {100, 100}});
        EXPECT_EQ(dl_->_CmdHeader.ClipRect.x, 100.0f);
        EXPECT_EQ(dl_->_CmdHeader.ClipRect.z, 300.0f);
        p.push_clip({{50, -20}, {500, 80}});
        // A nested clip is cut to the one around it, so −20 rises to 0 and 500 falls to 100.
        EXPECT_EQ(p.clip_rect(), (Rect{{50, 0}, {100, 80}}));
        // Only the inner clip is popped; the outer one is still open when the painter goes out of
        // scope, which has to undo it.
        p.pop_clip();
        EXPECT_EQ(p.clip_rect(), (Rect{{0, 0}, {100, 100}}));
    }
    // The painter leaves the draw list's clip as it found it.
    EXPECT_EQ(dl_->_CmdHeader.ClipRect.x, 0.0f);
}

TEST_F(ImGuiPainterTest, TextGlyphsFollowTheLayoutAndSlantLeansTheirTops) {
    ImGuiPainter p(*dl_, faces_, {});
    const FaceId face{FontFamily::Roboto, false, true};
    TextPiece piece{face, 32.0f, {100, 100}, "Il", {0, 0, 0, 255}, false};
    int before = dl_->VtxBuffer.Size;
    p.text(piece);
    const auto upright = vertices_since(before);
    ASSERT_EQ(upright.size(), 8u);  // two quads
    // The second glyph starts one advance of "I" further right.
    const float advance = faces_.advance(face, U'I') * 32.0f;
    const ImFont* font = faces_.font(face);
    const float scale = 32.0f / font->FontSize;
    // Vertex 4 is the second glyph's top left corner. It stands X0, the glyph's own left bearing,
    // to the right of the pen, scaled from the font's built size to 32.
    EXPECT_NEAR(upright[4].pos.x - (100.0f + advance), font->FindGlyph('l')->X0 * scale, 0.01f);
    EXPECT_FLOAT_EQ(upright[0].pos.x, upright[3].pos.x);  // top-left above bottom-left

    piece.slant = true;
    before = dl_->VtxBuffer.Size;
    p.text(piece);
    const auto slanted = vertices_since(before);
    ASSERT_EQ(slanted.size(), 8u);
    // Vertices 0 and 3 are the top left and bottom left corners, so the difference is how far the
    // top is pushed right: a quarter of the glyph's height.
    const float lean = slanted[0].pos.x - slanted[3].pos.x;
    EXPECT_NEAR(lean, 0.25f * (slanted[3].pos.y - slanted[0].pos.y), 0.01f);
    // A glyph of no height would pass the ratio check with a lean of 0; this one rules that out.
    EXPECT_GT(lean, 1.0f);
}

// With the real fonts, a row mixing 12- and 30-point pieces of different families keeps one
// baseline.
TEST_F(ImGuiPainterTest, RealFontsShareTheBaselineOfMixedSizes) {
    auto small = testing::span_to(3);
    small.font_size = 12;
    small.font_family = FontFamily::Serif;
    auto big = testing::span_to(7);
    big.font_size = 30;
    const auto box = testing::box_with("abc def", 20, 1000, {small, big});
    const TextLayout l = layout_text_box(box, faces_);
    // The loop below measures against rows[0], so the text must not wrap.
    ASSERT_EQ(l.rows.size(), 1u);
    const float b0 = l.glyph_baseline(l.rows[0], l.glyphs[0]);
    for (const auto& g : l.glyphs) EXPECT_NEAR(l.glyph_baseline(l.rows[0], g), b0, 0.001f);
}

}  // namespace
}  // namespace canvas
