#include "canvas/rich_text_layout.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "canvas/painter.hpp"
#include "elements/text_runs.hpp"
#include "util/utf8.hpp"

namespace canvas {

CharStep next_char(std::string_view text, size_t pos) {
    size_t end = pos + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    const auto d = util::utf8::decode_one(text, pos);
    if (!d.valid || d.length != end - pos) return {util::utf8::kReplacement, end};
    return {d.code_point, end};
}

namespace {

// Where a row may wrap: after white space (other than the no-break space), else after a dash,
// else after ASCII punctuation. Indices are glyph indices of the paragraph.
struct BreakCandidates {
    std::optional<size_t> space;
    std::optional<size_t> dash;
    std::optional<size_t> punctuation;

    void add(size_t index, char32_t c) {
        if ((c == U' ' || c == U'\t' || c == 0x3000 || (c >= 0x2000 && c <= 0x200A)) && c != 0xA0) {
            space = index;
        } else if (c == U'-') {
            dash = index;
        } else if (c < 0x80 && ((c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
                                (c >= 0x7B && c <= 0x7E))) {
            punctuation = index;
        }
    }
    [[nodiscard]] std::optional<size_t> get() const {
        if (space) return space;
        if (dash) return dash;
        return punctuation;
    }
};

struct Paragraph {
    std::vector<LaidGlyph> glyphs;
    std::vector<char32_t> chars;  // parallel to glyphs, for the break candidates
    float cursor_x = 0.0f;
    float empty_height = 0.0f;  // height of the row when the paragraph has no glyph
};

float row_height_of(const TextLayout& out, const LaidRow& row, float empty_height) {
    if (row.glyph_count() == 0) return empty_height;
    float h = 0.0f;
    for (uint32_t i = row.glyph_begin; i < row.glyph_end; ++i) {
        h = std::max(h, out.sections[out.glyphs[i].section].line_height);
    }
    return h;
}

// Cuts one paragraph into rows and appends them (and their glyphs) to `out`.
void break_paragraph(Paragraph& p, float wrap_width, bool ends_with_newline, TextLayout& out, size_t& next_char,
                     float& cursor_y) {
    auto push_row = [&](size_t from, size_t to, float start_x, bool newline) {
        LaidRow row;
        row.glyph_begin = static_cast<uint32_t>(out.glyphs.size());
        for (size_t i = from; i < to; ++i) {
            LaidGlyph g = p.glyphs[i];
            g.x -= start_x;
            out.glyphs.push_back(g);
        }
        row.glyph_end = static_cast<uint32_t>(out.glyphs.size());
        row.width = row.glyph_count() ? out.glyphs.back().x + out.glyphs.back().advance : 0.0f;
        row.ends_with_newline = newline;
        row.first_char = next_char;
        row.top = cursor_y;
        row.height = row_height_of(out, row, p.empty_height);
        cursor_y += row.height;
        next_char += row.char_count();
        out.width = std::max(out.width, row.width);
        out.rows.push_back(row);
    };

    if (p.glyphs.empty()) {
        push_row(0, 0, 0.0f, ends_with_newline);
        return;
    }
    size_t row_start = 0;
    float row_start_x = p.glyphs[0].x;
    BreakCandidates candidates;
    for (size_t i = 0; i < p.glyphs.size(); ++i) {
        const float right = p.glyphs[i].x + p.glyphs[i].advance;
        if (right - row_start_x > wrap_width) {
            if (const auto keep = candidates.get()) {
                push_row(row_start, *keep + 1, row_start_x, false);
                row_start = *keep + 1;
                row_start_x = p.glyphs[row_start].x;
                candidates = {};
            }
            // Otherwise there is no word end to wrap at: the row overruns the width.
        }
        candidates.add(i, p.chars[i]);
    }
    push_row(row_start, p.glyphs.size(), row_start_x, ends_with_newline);
}

}  // namespace

LayoutJob text_box_layout_job(const elements::TextBox& box, std::span<const float> line_heights) {
    LayoutJob job;
    job.text = box.text;
    job.wrap_width = static_cast<float>(box.line_width);
    const auto runs = elements::text_runs(box);
    job.sections.reserve(runs.size());
    for (size_t i = 0; i < runs.size(); ++i) {
        const auto& r = runs[i];
        LayoutSection s;
        s.begin = r.begin;
        s.end = r.end;
        s.face = FaceId{r.family, r.bold, r.italic};
        s.size = static_cast<float>(r.font_size);
        s.color = r.color;
        s.underline = r.underline;
        s.strikethrough = r.strikethrough;
        s.slant = r.slanted;
        if (i < line_heights.size()) s.line_height = line_heights[i];
        job.sections.push_back(s);
    }
    return job;
}

float TextLayout::glyph_top(const LaidRow& row, const LaidGlyph& g) const {
    return row.bottom() - sections[g.section].line_height;
}

float TextLayout::glyph_baseline(const LaidRow& row, const LaidGlyph& g) const {
    return glyph_top(row, g) + sections[g.section].ascent;
}

size_t TextLayout::char_count() const {
    const LaidRow& last = rows.back();
    return last.first_char + last.char_count();
}

TextLayout layout_job(LayoutJob job, const GlyphMetrics& metrics) {
    TextLayout out;
    out.job = std::move(job);
    const std::string_view text = out.job.text;

    std::vector<Paragraph> paragraphs(1);
    out.sections.reserve(out.job.sections.size());
    for (size_t si = 0; si < out.job.sections.size(); ++si) {
        const LayoutSection& s = out.job.sections[si];
        const FaceMetrics m = metrics.face_metrics(s.face);
        LaidSection laid{m.ascent * s.size, m.height * s.size, 0.0f};
        laid.line_height = s.line_height.value_or(laid.font_height);
        out.sections.push_back(laid);

        if (paragraphs.back().glyphs.empty()) paragraphs.back().empty_height = laid.line_height;
        const size_t end = std::min(s.end, text.size());
        for (size_t pos = std::min(s.begin, end); pos < end;) {
            // A section ends on a character boundary (text_runs), so a character never straddles
            // two sections.
            const CharStep step = next_char(text.substr(0, end), pos);
            const size_t next = step.next;
            const char32_t c = step.code_point;
            if (c == U'\n') {
                paragraphs.emplace_back();
                paragraphs.back().empty_height = laid.line_height;
            } else {
                Paragraph& p = paragraphs.back();
                LaidGlyph g;
                g.x = p.cursor_x;
                g.advance = metrics.advance(s.face, c) * s.size;
                g.byte = static_cast<uint32_t>(pos);
                g.byte_len = static_cast<uint32_t>(next - pos);
                g.section = static_cast<uint32_t>(si);
                p.cursor_x += g.advance;
                p.glyphs.push_back(g);
                p.chars.push_back(c);
            }
            pos = next;
        }
    }

    size_t next_char = 0;
    float cursor_y = 0.0f;
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        break_paragraph(paragraphs[i], out.job.wrap_width, i + 1 < paragraphs.size(), out, next_char, cursor_y);
    }
    out.height = cursor_y;
    return out;
}

TextLayout layout_text_box(const elements::TextBox& box, const GlyphMetrics& metrics) {
    TextLayout first = layout_job(text_box_layout_job(box), metrics);

    bool mixed = false;
    for (const LaidRow& row : first.rows) {
        if (row.glyph_count() < 2) continue;
        const float h0 = first.sections[first.glyphs[row.glyph_begin].section].font_height;
        for (uint32_t i = row.glyph_begin + 1; i < row.glyph_end && !mixed; ++i) {
            mixed = std::fabs(first.sections[first.glyphs[i].section].font_height - h0) > 0.5f;
        }
        if (mixed) break;
    }
    if (!mixed) return first;

    // Every section gets the line height a + H − A, where A and H are the largest ascent and
    // font height of all sections: with glyphs sitting at the bottom of their row, every
    // section's baseline then lies H − A above the row's bottom.
    float max_ascent = 0.0f;
    float max_height = 0.0f;
    for (const LaidSection& s : first.sections) {
        max_ascent = std::max(max_ascent, s.ascent);
        max_height = std::max(max_height, s.font_height);
    }
    std::vector<float> line_heights;
    line_heights.reserve(first.sections.size());
    for (const LaidSection& s : first.sections) line_heights.push_back(s.ascent + max_height - max_ascent);
    return layout_job(text_box_layout_job(box, line_heights), metrics);
}

CaretPlace caret_place(const TextLayout& layout, size_t char_index) {
    size_t row_index = layout.rows.size() - 1;
    for (size_t i = 0; i < layout.rows.size(); ++i) {
        const LaidRow& row = layout.rows[i];
        if (char_index <= row.first_char + row.glyph_count()) {
            row_index = i;
            break;
        }
    }
    const LaidRow& row = layout.rows[row_index];
    const size_t column = std::min(char_index - std::min(char_index, row.first_char), row.glyph_count());
    CaretPlace place;
    place.row = row_index;
    if (column < row.glyph_count()) {
        const LaidGlyph& g = layout.glyphs[row.glyph_begin + column];
        place.x = g.x;
        place.bottom = row.bottom();
        place.top = layout.glyph_top(row, g);
    } else {
        place.x = row.width;
        place.top = row.top;
        place.bottom = row.bottom();
    }
    return place;
}

size_t char_at_point(const TextLayout& layout, Vec2 point) {
    if (point.y >= layout.height && layout.height > 0.0f) return layout.char_count();
    size_t row_index = 0;
    for (size_t i = 0; i < layout.rows.size(); ++i) {
        if (point.y >= layout.rows[i].top) row_index = i;
    }
    const LaidRow& row = layout.rows[row_index];
    for (uint32_t i = row.glyph_begin; i < row.glyph_end; ++i) {
        const LaidGlyph& g = layout.glyphs[i];
        if (point.x < g.x + g.advance * 0.5f) return row.first_char + (i - row.glyph_begin);
    }
    return row.first_char + row.glyph_count();
}

void paint_text_layout(CanvasPainter& painter, const TextLayout& layout, Vec2 origin) {
    const std::string_view text = layout.job.text;
    for (const LaidRow& row : layout.rows) {
        uint32_t i = row.glyph_begin;
        while (i < row.glyph_end) {
            const uint32_t section = layout.glyphs[i].section;
            uint32_t j = i + 1;
            while (j < row.glyph_end && layout.glyphs[j].section == section) ++j;
            const LaidGlyph& first = layout.glyphs[i];
            const LaidGlyph& last = layout.glyphs[j - 1];
            const LayoutSection& s = layout.job.sections[section];
            const LaidSection& laid = layout.sections[section];
            const float top = layout.glyph_top(row, first);

            TextPiece piece;
            piece.face = s.face;
            piece.size = s.size;
            piece.origin = origin + Vec2{first.x, top};
            piece.text = text.substr(first.byte, last.byte + last.byte_len - first.byte);
            piece.color = s.color;
            piece.slant = s.slant;
            painter.text(piece);

            const float left = origin.x + first.x;
            const float right = origin.x + last.x + last.advance;
            if (s.underline) {
                const float y = origin.y + row.bottom() - 0.5f;
                painter.line({left, y}, {right, y}, 1.0f, s.color);
            }
            if (s.strikethrough) {
                const float y = origin.y + top + laid.line_height * 0.5f;
                painter.line({left, y}, {right, y}, 1.0f, s.color);
            }
            i = j;
        }
    }
}

}  // namespace canvas
