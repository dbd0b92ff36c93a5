#pragma once
// The runs of a text box: the pieces of its text that are drawn in one style, with every style
// field resolved against the box's own size, colour and family.
//
// Boxes come from files, backups and the cloud, so their spans may break the span model. Runs
// are formed so that any box draws without fault: each span end is limited to the text's
// length, moved back to the start of the character it falls inside, and a span that does not
// reach past the previous end yields no run. Text after the last span end is drawn in the box's
// own style rather than hidden.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "elements/font_family.hpp"
#include "elements/text_box.hpp"
#include "util/rgba8.hpp"

namespace elements {

struct TextRun {
    size_t begin = 0;  // byte range of the box's text, on character boundaries
    size_t end = 0;
    uint16_t font_size = 0;
    util::Rgba8 color;
    FontFamily family = FontFamily::LiberationSans;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    bool slanted = false;  // italic in a family whose glyphs the toolkit slants

    bool operator==(const TextRun&) const = default;
};

// The runs in drawing order; none for an empty text. Ranges strictly increase, do not overlap
// and cover the text without gaps.
[[nodiscard]] std::vector<TextRun> text_runs(const TextBox& box);

}  // namespace elements
