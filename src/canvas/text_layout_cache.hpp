#pragma once
// The layouts of a drawing's text boxes kept from frame to frame. Laying out a box walks every
// character through the font metrics; painting needs the same result frame after frame, so each
// box's layout is kept in the slot of its position in the list and made again only when what it
// depends on changes: the text, the spans, the width, the box's size, colour and family, or the
// faces (GlyphMetrics::generation).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "canvas/rich_text_layout.hpp"

namespace canvas {

class TextLayoutCache {
public:
    // The layout of `box` in slot `slot` (its index in the drawing's list).
    [[nodiscard]] const TextLayout& layout(size_t slot, const elements::TextBox& box, const GlyphMetrics& metrics);
    // Drops the slots from `count` on (boxes removed from the end of the list).
    void trim(size_t count);

    // Layouts made so far (not reused), for tests.
    [[nodiscard]] uint64_t layouts_made() const { return made_; }

private:
    // Everything layout_text_box reads, as it was when the layout was made.
    struct Entry {
        const GlyphMetrics* metrics = nullptr;
        uint64_t generation = 0;
        std::string text;
        std::vector<elements::TextSpan> spans;
        int32_t line_width = 0;
        uint16_t font_size = 0;
        util::Rgba8 font_color;
        elements::FontFamily font_family = elements::FontFamily::LiberationSans;
        TextLayout layout;
        bool valid = false;

        [[nodiscard]] bool matches(const elements::TextBox& box, const GlyphMetrics& m) const;
    };

    std::vector<Entry> entries_;
    uint64_t made_ = 0;
};

}  // namespace canvas
