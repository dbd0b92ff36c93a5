#include "canvas/rich_text_layout.hpp"

#include <gtest/gtest.h>

#include "canvas/recording_painter.hpp"
#include "elements/font_family.hpp"
#include "fake_metrics.hpp"
#include "sample_boxes.hpp"

namespace canvas {
namespace {

using elements::FontFamily;
using testing::box_with;
using testing::FakeMetrics;
using testing::span_to;

const FakeMetrics kMetrics;

// Rebuilds each row from the byte ranges of its glyphs. Spaces at a wrap stay in the row they end,
// while line feeds have no glyph and so do not appear.
std::vector<std::string> row_texts(const TextLayout& l) {
    std::vector<std::string> out;
    for (const auto& row : l.rows) {
        std::string s;
        for (uint32_t i = row.glyph_begin; i < row.glyph_end; ++i) s += l.job.text.substr(l.glyphs[i].byte, l.glyphs[i].byte_len);
        out.push_back(s);
    }
    return out;
}

TEST(TextBoxLayoutJob, BoxWithoutSpansIsOneSectionInTheBoxStyle) {
    auto box = box_with("ab cd", 20);
    box.font_family = FontFamily::Serif;
    const LayoutJob job = text_box_layout_job(box);
    ASSERT_EQ(job.sections.size(), 1u);
    EXPECT_EQ(job.sections[0].begin, 0u);
    EXPECT_EQ(job.sections[0].end, 5u);
    EXPECT_EQ(job.sections[0].face, (FaceId{FontFamily::Serif, false, false}));
    EXPECT_EQ(job.sections[0].size, 20.0f);
    EXPECT_EQ(job.sections[0].color, box.font_color);
    EXPECT_EQ(job.wrap_width, 1000.0f);
}

TEST(TextBoxLayoutJob, EmptyBoxGivesAnEmptyJobAndAZeroHeightLayout) {
    const auto box = box_with("", 20);
    EXPECT_TRUE(text_box_layout_job(box).sections.empty());
    const TextLayout l = layout_text_box(box, kMetrics);
    // One row remains even without text, so it is the zero height, not an empty row list, that
    // marks an empty layout.
    ASSERT_EQ(l.rows.size(), 1u);
    EXPECT_EQ(l.height, 0.0f);
    EXPECT_EQ(l.char_count(), 0u);
}

// Bold italic pieces ask for the "-BoldItalic" face; only families without italic fonts of
// their own also lean the glyphs.
TEST(TextBoxLayoutJob, FaceAndSyntheticSlant) {
    struct Case {
        FontFamily family;
        const char* face;
        bool slant;
    };
    const Case cases[] = {
        {FontFamily::Roboto, "Roboto-BoldItalic", true},
        {FontFamily::Serif, "Serif-BoldItalic", false},
        {FontFamily::LiberationMono, "LiberationMono-BoldItalic", false},
        {FontFamily::NotoSans, "NotoSans-BoldItalic", true},
    };
    for (const auto& c : cases) {
        // A span carries just its end and starts where the one before it stopped: these two cover
        // "ab" and "cd".
        auto span = span_to(2);
        span.bold = true;
        span.italic = true;
        span.font_family = c.family;
        auto plain = span_to(4);
        const auto box = box_with("abcd", 20, 1000, {span, plain});
        const LayoutJob job = text_box_layout_job(box);
        ASSERT_EQ(job.sections.size(), 2u);
        const auto& f = job.sections[0].face;
        EXPECT_EQ(elements::face_name(f.family, f.bold, f.italic), c.face);
        EXPECT_EQ(job.sections[0].slant, c.slant) << c.face;
        // The lean belongs to the section, so the plain piece after an italic one stays upright.
        EXPECT_FALSE(job.sections[1].slant);
    }
}

TEST(LayoutTextBox, WrapsAtWordEndsOnly) {
    struct Case {
        const char* text;
        int32_t line_width;
        std::vector<std::string> rows;
    };
    // 20-point text: letters 10 wide, the space 5.
    const Case cases[] = {
        {"aaaa bbbb", 50, {"aaaa ", "bbbb"}},
        {"aaaa bbbb", 85, {"aaaa bbbb"}},
        {"abcdefghijkl", 100, {"abcdefghijkl"}},  // wider than the box, not cut
        {"ab abcdefghijkl", 100, {"ab ", "abcdefghijkl"}},
        {"one-two", 40, {"one-", "two"}},
        {"ab\ncd", 1000, {"ab", "cd"}},
        {"ab\n\ncd", 1000, {"ab", "", "cd"}},
        {"x y z", 0, {"x ", "y ", "z"}},
    };
    // A row may fill the width exactly: "aaaa bbbb" takes 40 + 5 + 40 = 85 and stays whole at 85,
    // but breaks at 50. At width 0 each word gets a row of its own, since words are not cut.
    for (const auto& c : cases) {
        const TextLayout l = layout_text_box(box_with(c.text, 20, c.line_width), kMetrics);
        EXPECT_EQ(row_texts(l), c.rows) << c.text;
        // The empty row between two line feeds has full height as well, so "ab\n\ncd" is 75 tall.
        EXPECT_EQ(l.height, 25.0f * static_cast<float>(c.rows.size())) << c.text;
    }
    const TextLayout l = layout_text_box(box_with("abcdefghijkl", 20, 100), kMetrics);
    // Twelve letters of 10 stick out past the wrap width of 100, and the layout reports the real
    // width.
    EXPECT_EQ(l.width, 120.0f);
}

// A row with 12- and 30-point pieces is laid out again so that both sit on one baseline; the
// fake faces' descents grow with the size, so bottom alignment alone would not do it.
TEST(LayoutTextBox, MixedSizesShareOneBaseline) {
    auto small = span_to(2);
    small.font_size = 12;
    auto big = span_to(4);
    big.font_size = 30;
    const auto box = box_with("abcd", 20, 1000, {small, big});

    // The first pass alone, for comparison. Bottom-aligned in a 37.5 tall row, the 12-point box is
    // 15 tall and has its baseline at 22.5 + 9.6 = 32.1, the 30-point one at 24.
    const TextLayout first = layout_job(text_box_layout_job(box), kMetrics);
    EXPECT_NE(first.glyph_baseline(first.rows[0], first.glyphs[0]), first.glyph_baseline(first.rows[0], first.glyphs[2]));

    const TextLayout l = layout_text_box(box, kMetrics);
    ASSERT_EQ(l.rows.size(), 1u);
    // A = 24, H = 37.5: line heights 9.6 + 13.5 and 24 + 13.5.
    ASSERT_TRUE(l.job.sections[0].line_height.has_value());
    // The largest piece leaves 37.5 − 24 = 13.5 below its baseline. Giving the small piece its own
    // ascent plus that same 13.5 makes bottom alignment put both baselines at 24.
    EXPECT_FLOAT_EQ(*l.job.sections[0].line_height, 23.1f);
    EXPECT_FLOAT_EQ(*l.job.sections[1].line_height, 37.5f);
    EXPECT_FLOAT_EQ(l.rows[0].height, 37.5f);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(l.glyph_baseline(l.rows[0], l.glyphs[i]), 24.0f) << i;

    // The painted pieces put their baselines (origin + ascent) on the same line.
    RecordingPainter p;
    paint_text_layout(p, l, {100.0f, 50.0f});
    const auto pieces = p.all<PaintedText>();
    ASSERT_EQ(pieces.size(), 2u);
    // The layout is painted at y 50, so the shared baseline of 24 ends up at 74.
    EXPECT_FLOAT_EQ(pieces[0].origin.y + 0.8f * 12.0f, 74.0f);
    EXPECT_FLOAT_EQ(pieces[1].origin.y + 0.8f * 30.0f, 74.0f);
    EXPECT_EQ(pieces[0].text, "ab");
    EXPECT_EQ(pieces[1].text, "cd");
    // Two 12-point letters, 6 wide each, come before this piece: 100 + 12.
    EXPECT_FLOAT_EQ(pieces[1].origin.x, 112.0f);
}

TEST(LayoutTextBox, SameSizesAreLaidOutOnce) {
    auto bold = span_to(2);
    bold.bold = true;
    const auto box = box_with("ab\ncd", 20, 1000, {bold, span_to(5)});
    const TextLayout l = layout_text_box(box, kMetrics);
    // An unset line height shows that the baseline correction was not applied; a bold face of the
    // same size does not call for it.
    for (const auto& s : l.job.sections) EXPECT_FALSE(s.line_height.has_value());
}

TEST(LayoutTextBox, CaretPlacesAndPointToCaret) {
    // "aaaa bbbb" wrapped at 50: row 0 "aaaa " (0-45), row 1 "bbbb" (0-40), rows 25 tall.
    const TextLayout l = layout_text_box(box_with("aaaa bbbb", 20, 50), kMetrics);
    struct Place {
        size_t index;
        size_t row;
        float x;
    };
    // Index 5, at the wrap, belongs to the end of row 0 and not to the start of row 1. An index
    // past the text, such as 99, is held at its end.
    const Place places[] = {{0, 0, 0.0f}, {2, 0, 20.0f}, {5, 0, 45.0f}, {6, 1, 10.0f}, {9, 1, 40.0f}, {99, 1, 40.0f}};
    for (const auto& c : places) {
        const CaretPlace p = caret_place(l, c.index);
        EXPECT_EQ(p.row, c.row) << c.index;
        EXPECT_FLOAT_EQ(p.x, c.x) << c.index;
    }
    EXPECT_FLOAT_EQ(caret_place(l, 6).top, 25.0f);
    EXPECT_FLOAT_EQ(caret_place(l, 6).bottom, 50.0f);

    struct Point {
        Vec2 at;
        size_t index;
    };
    // The nearer edge of a letter wins: 14 and 16 lie on either side of the middle, 15, of the
    // second letter. Above the first row x still counts, whereas below the last row the answer is
    // the end of the text.
    const Point points[] = {{{14, 5}, 1},  {{16, 5}, 2},   {{-5, 5}, 0},  {{200, 5}, 5},
                            {{14, 30}, 6}, {{14, -40}, 1}, {{0, 80}, 9}};
    for (const auto& c : points) EXPECT_EQ(char_at_point(l, c.at), c.index) << c.at.x << "," << c.at.y;

    // Line feeds count as characters of the row they end.
    const TextLayout nl = layout_text_box(box_with("ab\ncd", 20), kMetrics);
    EXPECT_EQ(nl.rows[0].char_count(), 3u);
    EXPECT_EQ(nl.rows[1].first_char, 3u);
    EXPECT_EQ(caret_place(nl, 2).row, 0u);
    EXPECT_EQ(caret_place(nl, 3).row, 1u);
    // A point past the end of the row stops before its line feed; index 3 would already be on the
    // next row.
    EXPECT_EQ(char_at_point(nl, {100, 5}), 2u);
}

TEST(LayoutTextBox, CharactersCountLeadBytesAndBadBytesDrawAsOneGlyph) {
    // "é" is two bytes, one character; a stray continuation byte belongs to the character
    // before it, which then draws as one replacement glyph.
    const TextLayout l = layout_text_box(box_with("aé\xff\x80" "b", 20), kMetrics);
    // The bytes make four characters: "a", the two-byte "é", the bad pair and "b". The literal is
    // split in the source because "b" would otherwise be read as part of the hex escape.
    ASSERT_EQ(l.glyphs.size(), 4u);
    EXPECT_EQ(l.char_count(), 4u);
    EXPECT_EQ(l.glyphs[1].byte_len, 2u);
    EXPECT_EQ(l.glyphs[2].byte_len, 2u);
    // The replacement glyph is as wide as a letter, so the caret after three characters stands at
    // 30.
    EXPECT_FLOAT_EQ(caret_place(l, 3).x, 30.0f);
}

TEST(PaintTextLayout, UnderlineAndStrikethroughFollowTheirPieces) {
    auto under = span_to(2);
    under.underline = true;
    auto strike = span_to(4);
    strike.strikethrough = true;
    const TextLayout l = layout_text_box(box_with("abcd", 20, 1000, {under, strike}), kMetrics);
    RecordingPainter p;
    paint_text_layout(p, l, {0, 0});
    const auto lines = p.all<PaintedLine>();
    ASSERT_EQ(lines.size(), 2u);
    // The 1-wide stroke is centred half its width above the bottom edge, 25 − 0.5, so it stays
    // inside the row.
    EXPECT_EQ(lines[0].a, (Vec2{0, 24.5f}));  // underline at the row's bottom
    EXPECT_EQ(lines[0].b, (Vec2{20, 24.5f}));
    EXPECT_EQ(lines[1].a, (Vec2{20, 12.5f}));  // strikethrough through the middle of the line box
    EXPECT_EQ(lines[1].b, (Vec2{40, 12.5f}));
    EXPECT_EQ(lines[0].width, 1.0f);
}

}  // namespace
}  // namespace canvas
