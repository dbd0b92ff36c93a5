/*
 * Keeps one laid-out text per slot and lays it out again only when the box's text properties or
 * the glyph metrics differ from those stored with it.
 */
#include "canvas/text_layout_cache.hpp"

namespace canvas {

// A box property that comes to affect the layout must be compared here and stored in layout(), or
// stale text is returned.
bool TextLayoutCache::Entry::matches(const elements::TextBox& box, const GlyphMetrics& m) const {
    return valid && metrics == &m && generation == m.generation() && line_width == box.line_width &&
           font_size == box.font_size && font_color == box.font_color && font_family == box.font_family &&
           text == box.text && spans == box.spans;
}

const TextLayout& TextLayoutCache::layout(size_t slot, const elements::TextBox& box, const GlyphMetrics& metrics) {
    if (slot >= entries_.size()) entries_.resize(slot + 1);
    Entry& e = entries_[slot];
    if (e.matches(box, metrics)) return e.layout;
    // Made before the key changes, so a throw here leaves the old key with its old layout.
    e.layout = layout_text_box(box, metrics);
    e.metrics = &metrics;
    e.generation = metrics.generation();
    e.text = box.text;
    e.spans = box.spans;
    e.line_width = box.line_width;
    e.font_size = box.font_size;
    e.font_color = box.font_color;
    e.font_family = box.font_family;
    e.valid = true;
    ++made_;
    return e.layout;
}

void TextLayoutCache::trim(size_t count) {
    if (entries_.size() > count) entries_.resize(count);
}

}  // namespace canvas
