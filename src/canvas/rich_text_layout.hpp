#pragma once
// The one rich-text layout of a text box, shared by painting, hit testing and caret placement
// so that all of them see the same geometry.
//
// A box's text is cut into styled sections by its span runs (elements/text_runs.hpp), each with
// its own face, size, colour, underline and strikethrough. Sections flow into rows: a line feed
// starts a new row, and a row wraps at the box's line width only where a word ends (after white
// space, a dash or punctuation), so a word wider than the box overflows it rather than being
// cut. Glyphs sit at the bottom of their row. When a row mixes font heights, the box is laid out
// again with per-section line heights chosen so that all sections share one baseline.
//
// Positions are in drawing units relative to the layout's top-left; characters are counted as
// in the box model: one per UTF-8 lead byte (util/utf8.hpp).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/font_face.hpp"
#include "canvas/geometry.hpp"
#include "elements/text_box.hpp"
#include "util/rgba8.hpp"

namespace canvas {

class CanvasPainter;

// One character of a text: its code point (U+FFFD when its bytes are not one well-formed
// sequence) and the offset of the next character. Characters start at every byte that is not a
// UTF-8 continuation byte, as in the text box model.
struct CharStep {
    char32_t code_point;
    size_t next;
};
[[nodiscard]] CharStep next_char(std::string_view text, size_t pos);

struct LayoutSection {
    size_t begin = 0;  // byte range of the job's text
    size_t end = 0;
    FaceId face;
    float size = 0.0f;
    util::Rgba8 color;
    bool underline = false;  // stroke of width 1 in the section's colour
    bool strikethrough = false;
    bool slant = false;  // synthetic italic
    std::optional<float> line_height;  // absent: the face's own line height
};

struct LayoutJob {
    std::string text;
    std::vector<LayoutSection> sections;
    float wrap_width = 0.0f;
};

// The job of a text box. `line_heights`, when given, has one entry per section.
[[nodiscard]] LayoutJob text_box_layout_job(const elements::TextBox& box, std::span<const float> line_heights = {});

struct LaidSection {
    float ascent = 0.0f;       // at the section's size
    float font_height = 0.0f;  // the face's line height at that size
    float line_height = 0.0f;  // the height the section takes in its row
};

struct LaidGlyph {
    float x = 0.0f;  // left edge, from the row's left
    float advance = 0.0f;
    uint32_t byte = 0;  // where the character starts in the job's text
    uint32_t byte_len = 0;
    uint32_t section = 0;
};

struct LaidRow {
    float top = 0.0f;
    float height = 0.0f;
    float width = 0.0f;  // right edge of the last glyph
    uint32_t glyph_begin = 0;
    uint32_t glyph_end = 0;
    size_t first_char = 0;  // character index of the row's first character
    bool ends_with_newline = false;
    uint32_t empty_section = UINT32_MAX;  // a row without glyphs takes this section's line height

    [[nodiscard]] size_t glyph_count() const { return glyph_end - glyph_begin; }
    // Characters of the row, the line feed that ends it included.
    [[nodiscard]] size_t char_count() const { return glyph_count() + (ends_with_newline ? 1 : 0); }
    [[nodiscard]] float bottom() const { return top + height; }
};

struct TextLayout {
    LayoutJob job;
    std::vector<LaidSection> sections;  // parallel to job.sections
    std::vector<LaidGlyph> glyphs;
    std::vector<LaidRow> rows;  // at least one
    float width = 0.0f;
    float height = 0.0f;

    // Vertical placement of a glyph of `row`: the top of its line box and its baseline.
    [[nodiscard]] float glyph_top(const LaidRow& row, const LaidGlyph& g) const;
    [[nodiscard]] float glyph_baseline(const LaidRow& row, const LaidGlyph& g) const;
    [[nodiscard]] size_t char_count() const;
};

// Lays out a job as it stands.
[[nodiscard]] TextLayout layout_job(LayoutJob job, const GlyphMetrics& metrics);

// The layout of a text box, with the shared-baseline second pass where a row mixes sizes (the
// same rows, stacked again with the per-section line heights of text_box_layout_job).
[[nodiscard]] TextLayout layout_text_box(const elements::TextBox& box, const GlyphMetrics& metrics);

// Where the caret stands before character `char_index` (clamped to the text): its row, its x,
// and the vertical extent of the caret line (the glyph's line box, or the row when the caret is
// past the row's last glyph). An index at the end of a wrapped row stays on that row.
struct CaretPlace {
    size_t row = 0;
    float x = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;
};
[[nodiscard]] CaretPlace caret_place(const TextLayout& layout, size_t char_index);

// The character index nearest to a point (relative to the layout's top-left): the row under
// the point (the first row above the text, the end of the text below it) and, in it, the
// boundary before the first glyph whose middle lies right of the point.
[[nodiscard]] size_t char_at_point(const TextLayout& layout, Vec2 point);

// Paints the laid-out text with its top-left at `origin`: one text piece per run of glyphs of
// one section in a row, then the underlines and strikethroughs.
void paint_text_layout(CanvasPainter& painter, const TextLayout& layout, Vec2 origin);

}  // namespace canvas
