/*
 * Lays styled text out in rows and answers caret, hit-test and painting questions from the result.
 * A text box becomes a job of text plus style sections; the job is scanned into glyphs on one
 * endless line per paragraph, then cut into rows at the wrap width, then stacked vertically.
 * Glyphs refer to their section by index and to the text by byte offset, so a layout owns what it
 * needs and can be moved. Glyph x is relative to the row's left, and glyphs sit at the bottom of
 * their row. The order matters: wrapping needs the pen positions, and stacking needs the finished
 * rows and the line heights.
 */
#include "canvas/rich_text_layout.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "canvas/painter.hpp"
#include "elements/text_runs.hpp"
#include "util/utf8.hpp"

namespace canvas {

// Takes the lead byte plus the continuation bytes after it as one character, so it advances by at
// least one byte and scanning loops end. If decoding fails or covers a different length, the whole
// group becomes one replacement character: a cut-off E2 82 before a letter yields one, not two.
CharStep next_char(std::string_view text, size_t pos) {
    size_t end = pos + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    const auto d = util::utf8::decode_one(text, pos);
    if (!d.valid || d.length != end - pos) return {util::utf8::kReplacement, end};
    return {d.code_point, end};
}

namespace {

constexpr uint32_t kNoSection = UINT32_MAX;

// Where a row may wrap: after white space (other than the no-break space), else after a dash,
// else after ASCII punctuation. Indices are glyph indices of the paragraph.
struct BreakCandidates {
    std::optional<size_t> space;
    std::optional<size_t> dash;
    std::optional<size_t> punctuation;

    // Keeps the latest index of each kind. In "ab cd-ef" the space at 2 still wins over the later
    // dash at 5, because get() ranks by kind before position.
    void add(size_t index, char32_t c) {
        if ((c == U' ' || c == U'\t' || c == 0x3000 || (c >= 0x2000 && c <= 0x200A)) && c != 0xA0) {
            space = index;
        } else if (c == U'-') {
            // Tested before the punctuation ranges, which also contain the dash.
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

// A run of glyphs between line feeds, as indices into TextLayout::glyphs.
struct Paragraph {
    uint32_t begin = 0;
    uint32_t end = 0;
    uint32_t empty_section = kNoSection;  // whose line height an empty paragraph's row takes
};

// Cuts one paragraph into rows (glyph x made relative to each row's left) and appends the rows.
void break_paragraph(const Paragraph& p, const std::vector<char32_t>& chars, float wrap_width, bool ends_with_newline,
                     TextLayout& out) {
    // Rewrites the glyphs' x in place, so a range must be pushed once. The width is the right edge
    // of the last glyph, trailing spaces included.
    auto push_row = [&](uint32_t from, uint32_t to, bool newline) {
        LaidRow row;
        row.glyph_begin = from;
        row.glyph_end = to;
        if (from < to) {
            const float start_x = out.glyphs[from].x;
            for (uint32_t i = from; i < to; ++i) out.glyphs[i].x -= start_x;
            row.width = out.glyphs[to - 1].x + out.glyphs[to - 1].advance;
        }
        row.ends_with_newline = newline;
        row.empty_section = p.empty_section;
        out.width = std::max(out.width, row.width);
        out.rows.push_back(row);
    };

    // An empty paragraph still gets a row, so blank lines take up height and can hold the caret.
    if (p.begin == p.end) {
        push_row(p.begin, p.end, ends_with_newline);
        return;
    }
    uint32_t row_start = p.begin;
    float row_start_x = out.glyphs[p.begin].x;
    BreakCandidates candidates;
    for (uint32_t i = p.begin; i < p.end; ++i) {
        const float right = out.glyphs[i].x + out.glyphs[i].advance;
        // With advances of 10 and a wrap width of 35, "ab cd" overflows at c (right edge 40). The
        // space at index 2 is the candidate, so "ab " becomes a row of width 30 and c starts the
        // next.
        if (right - row_start_x > wrap_width) {
            if (const auto keep = candidates.get()) {
                const auto next = static_cast<uint32_t>(*keep + 1);
                row_start_x = out.glyphs[next].x;  // read before the row's x are made relative
                push_row(row_start, next, false);
                row_start = next;
                // A candidate kept from the finished row would cut an empty row at the same place
                // on the next overflow.
                candidates = {};
            }
            // Otherwise there is no word end to wrap at: the row overruns the width.
        }
        // Added after the width check, so a candidate lies before the overflowing glyph and the
        // glyph after it exists in this paragraph.
        candidates.add(i, chars[i]);
    }
    // Wrapped rows were pushed without the newline flag; the paragraph's last row is the one the
    // line feed follows.
    push_row(row_start, p.end, ends_with_newline);
}

// Row heights, tops and character counts from the sections' line heights.
void stack_rows(TextLayout& out) {
    // Starts from zero and overwrites tops, heights and character offsets, so it can be run again
    // after line heights change. A row is as tall as the tallest section among its glyphs.
    float cursor_y = 0.0f;
    size_t next_char = 0;
    for (LaidRow& row : out.rows) {
        float h = 0.0f;
        if (row.glyph_count() == 0) {
            if (row.empty_section != kNoSection) h = out.sections[row.empty_section].line_height;
        } else {
            for (uint32_t i = row.glyph_begin; i < row.glyph_end; ++i) {
                h = std::max(h, out.sections[out.glyphs[i].section].line_height);
            }
        }
        row.top = cursor_y;
        row.height = h;
        row.first_char = next_char;
        cursor_y += h;
        next_char += row.char_count();
    }
    out.height = cursor_y;
}

}  // namespace

// Sections follow the runs index for index. Runs beyond the end of line_heights keep no explicit
// height, and layout_job then falls back to the font height.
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
    // Glyphs are aligned to the row's bottom: in a row ending at 130, a section with line height
    // 20 has its top at 110, and an ascent of 16 puts the baseline at 126.
    return row.bottom() - sections[g.section].line_height;
}

float TextLayout::glyph_baseline(const LaidRow& row, const LaidGlyph& g) const {
    return glyph_top(row, g) + sections[g.section].ascent;
}

size_t TextLayout::char_count() const {
    // Needs at least one row, which layout_job guarantees even for empty text.
    const LaidRow& last = rows.back();
    return last.first_char + last.char_count();
}

TextLayout layout_job(LayoutJob job, const GlyphMetrics& metrics) {
    TextLayout out;
    out.job = std::move(job);
    // The view must be taken after the move, from the string the layout now owns.
    const std::string_view text = out.job.text;

    std::vector<Paragraph> paragraphs(1);
    std::vector<char32_t> chars;  // parallel to out.glyphs, for the break candidates
    out.glyphs.reserve(text.size());
    chars.reserve(text.size());
    out.sections.reserve(out.job.sections.size());
    for (size_t si = 0; si < out.job.sections.size(); ++si) {
        const LayoutSection& s = out.job.sections[si];
        const FaceMetrics m = metrics.face_metrics(s.face);
        LaidSection laid{m.ascent * s.size, m.height * s.size, 0.0f};
        laid.line_height = s.line_height.value_or(laid.font_height);
        out.sections.push_back(laid);

        const auto section = static_cast<uint32_t>(si);
        // While a paragraph is empty, the newest section sets its height. If one section ends in a
        // line feed and the next begins with one, the blank row between them takes the second
        // section's height.
        if (paragraphs.back().begin == paragraphs.back().end) paragraphs.back().empty_section = section;
        // Clamping end to the text and begin to end makes an out-of-range or reversed section
        // contribute no glyphs.
        const size_t end = std::min(s.end, text.size());
        // Kept outside the section loop because a paragraph may run across several sections and
        // the pen must carry on from one to the next.
        float& x = out.width;  // the paragraph's pen position while scanning
        for (size_t pos = std::min(s.begin, end); pos < end;) {
            // A section ends on a character boundary (text_runs), so a character never straddles
            // two sections.
            const CharStep step = next_char(text.substr(0, end), pos);
            if (step.code_point == U'\n') {
                const auto at = static_cast<uint32_t>(out.glyphs.size());
                // The line feed gets no glyph; it is remembered through the paragraph split, and
                // the pen restarts at 0.
                paragraphs.push_back({at, at, section});
                x = 0.0f;
            } else {
                LaidGlyph g;
                g.x = x;
                g.advance = metrics.advance(s.face, step.code_point) * s.size;
                g.byte = static_cast<uint32_t>(pos);
                g.byte_len = static_cast<uint32_t>(step.next - pos);
                g.section = section;
                x += g.advance;
                out.glyphs.push_back(g);
                // Must grow together with the glyphs, since break_paragraph reads both with the
                // same index.
                chars.push_back(step.code_point);
                paragraphs.back().end = static_cast<uint32_t>(out.glyphs.size());
            }
            pos = step.next;
        }
    }

    // The field served as the pen position until now; without the reset it could exceed the widest
    // row.
    out.width = 0.0f;
    out.rows.reserve(paragraphs.size());
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        break_paragraph(paragraphs[i], chars, out.job.wrap_width, i + 1 < paragraphs.size(), out);
    }
    stack_rows(out);
    return out;
}

// Lays the box out with natural line heights first. If a row mixes font heights differing by more
// than 0.5, it evens out the baselines and stacks the rows again without wrapping anew.
TextLayout layout_text_box(const elements::TextBox& box, const GlyphMetrics& metrics) {
    TextLayout layout = layout_job(text_box_layout_job(box), metrics);

    bool mixed = false;
    for (const LaidRow& row : layout.rows) {
        if (row.glyph_count() < 2) continue;
        const float h0 = layout.sections[layout.glyphs[row.glyph_begin].section].font_height;
        for (uint32_t i = row.glyph_begin + 1; i < row.glyph_end && !mixed; ++i) {
            mixed = std::fabs(layout.sections[layout.glyphs[i].section].font_height - h0) > 0.5f;
        }
        if (mixed) break;
    }
    if (!mixed) return layout;

    // Every section gets the line height a + H − A, where A and H are the largest ascent and
    // font height of all sections: with glyphs sitting at the bottom of their row, every
    // section's baseline then lies H − A above the row's bottom. Line heights move nothing
    // sideways, so the rows stay as they were and only their heights are stacked again.
    float max_ascent = 0.0f;
    // Taken over the whole box, so rows in a single font also change height once one row is mixed.
    float max_height = 0.0f;
    for (const LaidSection& s : layout.sections) {
        max_ascent = std::max(max_ascent, s.ascent);
        max_height = std::max(max_height, s.font_height);
    }
    for (size_t i = 0; i < layout.sections.size(); ++i) {
        LaidSection& s = layout.sections[i];
        // With ascent 16 and height 20 beside ascent 32 and height 40, the line heights become 24
        // and 40, and both baselines lie 8 above the row's bottom.
        s.line_height = s.ascent + max_height - max_ascent;
        // Written back so that the job and the laid sections agree on the line height.
        layout.job.sections[i].line_height = s.line_height;
    }
    stack_rows(layout);
    return layout;
}

// An index at a wrap fits both the end of one row and the start of the next; the first match wins,
// so index 3 of "ab cd" wrapped after the space goes to the end of the first row. An index past
// the text lands at the end of the last row.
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
    // The inner min stops the unsigned subtraction from wrapping below zero.
    const size_t column = std::min(char_index - std::min(char_index, row.first_char), row.glyph_count());
    CaretPlace place;
    place.row = row_index;
    if (column < row.glyph_count()) {
        const LaidGlyph& g = layout.glyphs[row.glyph_begin + column];
        place.x = g.x;
        place.bottom = row.bottom();
        // Before a glyph the caret is as tall as that glyph's section; at the row's end it spans
        // the full row.
        place.top = layout.glyph_top(row, g);
    } else {
        place.x = row.width;
        place.top = row.top;
        place.bottom = row.bottom();
    }
    return place;
}

// The point is relative to the layout's origin. Points below the text give its end, and points
// above it are matched against the first row.
size_t char_at_point(const TextLayout& layout, Vec2 point) {
    if (point.y >= layout.height && layout.height > 0.0f) return layout.char_count();
    size_t row_index = 0;
    for (size_t i = 0; i < layout.rows.size(); ++i) {
        if (point.y >= layout.rows[i].top) row_index = i;
    }
    const LaidRow& row = layout.rows[row_index];
    for (uint32_t i = row.glyph_begin; i < row.glyph_end; ++i) {
        const LaidGlyph& g = layout.glyphs[i];
        // The glyph's middle decides: for x 10 and advance 8, a point at 13 falls before it and
        // one at 14 after it.
        if (point.x < g.x + g.advance * 0.5f) return row.first_char + (i - row.glyph_begin);
    }
    return row.first_char + row.glyph_count();
}

// Paints neighbouring glyphs of one section as a single piece, split at row ends. The pieces are
// views into the layout's text, so a painter that keeps them must copy.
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
            // The bytes between first and last are contiguous because a row contains no line feed.
            // A first byte of 4 and a last glyph at 7 with length 2 give 5 bytes.
            piece.text = text.substr(first.byte, last.byte + last.byte_len - first.byte);
            piece.color = s.color;
            piece.slant = s.slant;
            painter.text(piece);

            const float left = origin.x + first.x;
            const float right = origin.x + last.x + last.advance;
            if (s.underline) {
                // Half a unit up, so the 1-unit line lies inside the row. It follows the row's
                // bottom, which keeps underlines of different sections level.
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
