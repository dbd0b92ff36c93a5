/*
 * Edits a text box at the caret or over a selection and keeps its style spans in step with the
 * text. Caret and anchor count characters, so they are turned into byte offsets before text or
 * spans are touched. Deletions go through remove_bytes, which shrinks both together. Style changes
 * follow one order: make sure a span exists, split at both ends of the range, change the spans
 * inside, then merge equal neighbours.
 */
#include "elements/text_box_edit.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "util/saturate.hpp"
#include "util/utf8.hpp"

namespace elements::text_box {

namespace {

// Span ends are 32-bit; byte positions of a longer text stop at the largest end.
uint32_t to_end(size_t v) {
    return static_cast<uint32_t>(std::min<size_t>(v, std::numeric_limits<uint32_t>::max()));
}

// Compares the style fields but not end, which TextSpan's own == includes and which differs
// between neighbours. A style field added to TextSpan has to be added here too, or merging would
// lose it.
bool same_style(const TextSpan& a, const TextSpan& b) {
    return a.bold == b.bold && a.italic == b.italic && a.underline == b.underline &&
           a.strikethrough == b.strikethrough && a.font_family == b.font_family && a.color == b.color &&
           a.font_size == b.font_size;
}

void ensure_default_span(TextBox& box) {
    // Splitting needs a span to cut, and a plain box may have none. Empty text gets no span, since
    // a zero-length one would break the strictly increasing ends.
    if (box.spans.empty() && !box.text.empty()) {
        box.spans.push_back(TextSpan{.end = to_end(box.text.size())});
    }
}

// Calls f(span, start) for each span, start being the previous span's end (0 for the first).
template <class Spans, class F>
void for_each_span(Spans& spans, F f) {
    size_t start = 0;
    for (auto& s : spans) {
        f(s, start);
        start = s.end;
    }
}

// True when every span overlapping the bytes [start, end) has `flag` on.
bool all_have(const std::vector<TextSpan>& spans, size_t start, size_t end, StyleFlag flag) {
    bool all = true;
    for_each_span(spans, [&](const TextSpan& s, size_t span_start) {
        if (span_start < end && s.end > start && !flag_of(s, flag)) {
            all = false;
        }
    });
    return all;
}

// Removes the characters [from, to) by index.
void remove_chars(TextBox& box, size_t from, size_t to) {
    remove_bytes(box, char_to_byte(box.text, from), char_to_byte(box.text, to));
}

}  // namespace

size_t char_to_byte(std::string_view text, size_t index) { return util::utf8::char_to_byte(text, index); }

bool has_selection(const TextBox& box) { return box.selection_anchor && *box.selection_anchor != box.cursor; }

std::optional<ByteRange> selection_byte_range(const TextBox& box) {
    if (!box.selection_anchor) {
        return std::nullopt;
    }
    const size_t lo = std::min(*box.selection_anchor, box.cursor);
    const size_t hi = std::max(*box.selection_anchor, box.cursor);
    return ByteRange{char_to_byte(box.text, lo), char_to_byte(box.text, hi)};
}

std::optional<std::string> selected_text(const TextBox& box) {
    if (!has_selection(box)) {
        return std::nullopt;
    }
    const ByteRange r = *selection_byte_range(box);
    return box.text.substr(r.start, r.end - r.start);
}

void remove_bytes(TextBox& box, size_t start, size_t end) {
    end = std::min(end, box.text.size());
    if (start >= end) {
        return;
    }
    // Span ends are u32; a text longer than that keeps its tail in the last span's style.
    const uint32_t a = to_end(start);
    const uint32_t b = to_end(end);
    const uint32_t removed = b - a;
    std::vector<TextSpan> kept;
    kept.reserve(box.spans.size());
    uint32_t c = 0;  // the old end of the span before, kept or not
    // With span ends 3, 5 and 10 and bytes 3 to 5 removed, the first stays at 3, the second
    // collapses to 3 and is dropped, and the third moves to 8.
    for (const TextSpan& s : box.spans) {
        const uint32_t d = s.end;
        uint32_t new_end = 0;
        if (d <= a) {
            new_end = d;
        } else if (c >= b) {
            new_end = util::saturating_sub(d, removed);
        } else {
            // Overlapping the range: what lies beyond it, moved to the range's start.
            new_end = a + (d - std::min(d, b));
        }
        // Set even when the span is dropped, because the next span's start is judged in old
        // positions.
        c = d;
        const uint32_t floor = kept.empty() ? 0 : kept.back().end;
        if (new_end > floor) {
            TextSpan k = s;
            k.end = new_end;
            kept.push_back(k);
        }
    }
    box.spans = std::move(kept);
    box.text.erase(start, end - start);
}

void delete_selection(TextBox& box) {
    if (!box.selection_anchor) {
        return;
    }
    const size_t anchor = *box.selection_anchor;
    box.selection_anchor.reset();
    if (anchor == box.cursor) {
        return;
    }
    const size_t lo = std::min(anchor, box.cursor);
    remove_chars(box, lo, std::max(anchor, box.cursor));
    box.cursor = lo;
}

void insert_text(TextBox& box, std::string_view s) {
    std::string clean;
    // Character counts and byte offsets need valid UTF-8, so other input is decoded first. The
    // string clean lives outside the block because s views it until the end.
    if (!util::utf8::is_valid(s)) {
        clean = util::utf8::decode_lossy(s);
        s = clean;
    }
    if (s.empty()) {
        return;
    }
    const size_t chars_before = util::utf8::char_count(box.text);
    const size_t p = char_to_byte(box.text, box.cursor);
    const uint32_t grow = to_end(s.size());
    for (TextSpan& span : box.spans) {
        // A span ending exactly at p grows too, so typed text takes the style before the caret.
        // With ends 3 and 6, two bytes inserted at 3 give 5 and 8.
        if (span.end >= p) {
            span.end = util::saturating_add(span.end, grow);
        }
    }
    box.text.insert(p, s);
    // The old count limits a caret beyond the text to its end before the new characters are added.
    box.cursor = std::min(box.cursor, chars_before) + util::utf8::char_count(s);
}

void backspace(TextBox& box) {
    if (has_selection(box)) {
        delete_selection(box);
        return;
    }
    const size_t cursor = std::min(box.cursor, util::utf8::char_count(box.text));
    if (cursor == 0) {
        return;
    }
    remove_chars(box, cursor - 1, cursor);
    box.cursor = cursor - 1;
    box.selection_anchor.reset();
}

void delete_forward(TextBox& box) {
    if (has_selection(box)) {
        delete_selection(box);
        return;
    }
    if (box.cursor < util::utf8::char_count(box.text)) {
        remove_chars(box, box.cursor, box.cursor + 1);
    }
}

std::vector<TextSpan> effective_spans(const TextBox& box) {
    if (box.spans.empty() && !box.text.empty()) {
        // The same span that ensure_default_span would add, but the box itself stays unchanged.
        return {TextSpan{.end = to_end(box.text.size())}};
    }
    return box.spans;
}

std::optional<TextSpan> style_at_cursor(const TextBox& box) {
    if (box.text.empty()) {
        return std::nullopt;
    }
    // Looks at the character before the caret, whose style insert_text extends. In ASCII text with
    // ends 3 and 6, caret 3 gives byte 2 and the first span, caret 4 the second.
    const size_t p = box.cursor >= 2 ? char_to_byte(box.text, box.cursor - 1) : 0;
    for (const TextSpan& s : effective_spans(box)) {
        if (s.end > p) {
            return s;
        }
    }
    return std::nullopt;
}

bool selection_all_have(const TextBox& box, StyleFlag flag) {
    // No spans means plain text with no flag on, while all_have would answer true for the empty
    // list.
    if (!has_selection(box) || box.spans.empty()) {
        return false;
    }
    const ByteRange r = *selection_byte_range(box);
    return all_have(box.spans, r.start, r.end, flag);
}

void split_span_at(TextBox& box, size_t p) {
    size_t start = 0;
    for (size_t i = 0; i < box.spans.size(); ++i) {
        const size_t end = box.spans[i].end;
        // Both comparisons are strict, so a cut at 0, on an existing boundary or past the last end
        // changes nothing. A span over 0 to 10 cut at 4 becomes two of the same style, ending at 4
        // and 10.
        if (start < p && p < end) {
            TextSpan first = box.spans[i];
            first.end = to_end(p);
            box.spans.insert(box.spans.begin() + static_cast<std::ptrdiff_t>(i), first);
            return;
        }
        start = end;
    }
}

void merge_spans(TextBox& box) {
    auto& spans = box.spans;
    size_t i = 0;
    while (i + 1 < spans.size()) {
        if (same_style(spans[i], spans[i + 1])) {
            // The index stays put after a merge so that the widened span meets the next one: ends
            // 4, 7 and 10 in one style shrink to a single 10.
            spans[i].end = spans[i + 1].end;
            spans.erase(spans.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        } else {
            ++i;
        }
    }
}

void apply_style_patch(TextBox& box, size_t start, size_t end, const StylePatch& patch) {
    if (start >= end || patch.empty()) {
        return;
    }
    ensure_default_span(box);
    split_span_at(box, start);
    split_span_at(box, end);
    for_each_span(box.spans, [&](TextSpan& s, size_t span_start) {
        // After the splits no span crosses start or end, so containment is enough. Styling bytes 3
        // to 7 of a plain 10-byte text gives ends 3, 7 and 10, with only the middle span changed.
        if (span_start >= start && s.end <= end) {
            patch.apply_to(s);
        }
    });
    merge_spans(box);
}

void set_range_style(TextBox& box, size_t start, size_t end, RangeStyle value) {
    StylePatch patch;
    if (const auto* size = std::get_if<uint16_t>(&value)) {
        patch.font_size = *size;
    } else if (const auto* color = std::get_if<util::Rgba8>(&value)) {
        patch.color = *color;
    } else {
        patch.font_family = std::get<FontFamily>(value);
    }
    apply_style_patch(box, start, end, patch);
}

void toggle_flag(TextBox& box, size_t start, size_t end, StyleFlag flag) {
    if (start >= end) {
        return;
    }
    ensure_default_span(box);
    split_span_at(box, start);
    split_span_at(box, end);
    // Decided once, before any span changes: a mixed range turns the flag on throughout, and a
    // range fully on turns it off.
    const bool value = !all_have(box.spans, start, end, flag);
    for_each_span(box.spans, [&](TextSpan& s, size_t span_start) {
        if (span_start >= start && s.end <= end) {
            set_flag(s, flag, value);
        }
    });
    merge_spans(box);
}

StylePatch typed_text_patch(const TextBox& box, const StylePatch& typing_style) {
    StylePatch patch;
    // Has to run before delete_selection, which clears the anchor this range comes from.
    const auto range = selection_byte_range(box);
    if (range && range->start < range->end) {
        for (const TextSpan& s : box.spans) {
            if (s.end > range->start) {
                patch.font_size = s.font_size;
                patch.color = s.color;
                patch.font_family = s.font_family;
                // Flags are copied even when false, so the patch turns them off explicitly; size,
                // colour and family stay absent if the span has none.
                patch.bold = s.bold;
                patch.italic = s.italic;
                patch.underline = s.underline;
                patch.strikethrough = s.strikethrough;
                break;
            }
        }
    }
    patch.override_with(typing_style);
    return patch;
}

}  // namespace elements::text_box
