/*
 * Turns the spans of a text box into drawable runs with resolved styles. One pass carries the end
 * of the last run forward as the start of the next, so the runs join without gaps even when span
 * ends are out of order; leftover text becomes a plain run.
 */
#include "elements/text_runs.hpp"

#include <string_view>

#include "util/utf8.hpp"

namespace elements {

namespace {

TextRun plain_run(const TextBox& box, size_t begin, size_t end) {
    TextRun r;
    r.begin = begin;
    r.end = end;
    r.font_size = box.font_size;
    r.color = box.font_color;
    r.family = box.font_family;
    return r;
}

}  // namespace

std::vector<TextRun> text_runs(const TextBox& box) {
    std::vector<TextRun> runs;
    const std::string_view text = box.text;
    if (text.empty()) {
        return runs;
    }
    if (box.spans.empty()) {
        runs.push_back(plain_run(box, 0, text.size()));
        return runs;
    }
    runs.reserve(box.spans.size() + 1);
    size_t prev = 0;
    for (const auto& span : box.spans) {
        const size_t end = util::utf8::floor_char_boundary(text, span.end);
        // A skipped span leaves prev alone. With 10 bytes of ASCII text and span ends 4, 3 and 20,
        // the runs are [0, 4) and [4, 10).
        if (end <= prev) {
            continue;
        }
        TextRun r;
        r.begin = prev;
        r.end = end;
        r.font_size = span.font_size.value_or(box.font_size);
        r.color = span.color.value_or(box.font_color);
        r.family = span.font_family.value_or(box.font_family);
        r.bold = span.bold;
        r.italic = span.italic;
        r.underline = span.underline;
        r.strikethrough = span.strikethrough;
        r.slanted = span.italic && font_family_info(r.family).slant_italic;
        runs.push_back(r);
        prev = end;
    }
    // Reached with text left over when the spans stop short, or when none of them gave a run.
    if (prev < text.size()) {
        runs.push_back(plain_run(box, prev, text.size()));
    }
    return runs;
}

}  // namespace elements
