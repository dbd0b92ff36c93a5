/*
 * Reads and writes a span's on/off styles by enum value, and applies or layers partial style
 * changes. An optional that holds nothing means no change, so a patch can first be combined with a
 * stronger one and then written into spans one at a time.
 */
#include "elements/style_patch.hpp"

namespace elements {

bool flag_of(const TextSpan& s, StyleFlag f) {
    switch (f) {
        case StyleFlag::Bold: return s.bold;
        case StyleFlag::Italic: return s.italic;
        case StyleFlag::Underline: return s.underline;
        case StyleFlag::Strikethrough: return s.strikethrough;
    }
    return false;
}

void set_flag(TextSpan& s, StyleFlag f, bool value) {
    switch (f) {
        case StyleFlag::Bold: s.bold = value; break;
        case StyleFlag::Italic: s.italic = value; break;
        case StyleFlag::Underline: s.underline = value; break;
        case StyleFlag::Strikethrough: s.strikethrough = value; break;
    }
}

bool StylePatch::empty() const {
    return !font_size && !color && !bold && !italic && !underline && !strikethrough && !font_family;
}

std::optional<bool>& StylePatch::flag(StyleFlag f) {
    switch (f) {
        case StyleFlag::Bold: return bold;
        case StyleFlag::Italic: return italic;
        case StyleFlag::Underline: return underline;
        // Strikethrough leaves the switch to share the final return, so there is a reference to
        // return on every path.
        case StyleFlag::Strikethrough: break;
    }
    return strikethrough;
}

// The cast only lets the const overload reuse the switch; the other overload picks a member and
// writes nothing.
const std::optional<bool>& StylePatch::flag(StyleFlag f) const { return const_cast<StylePatch*>(this)->flag(f); }

void StylePatch::apply_to(TextSpan& s) const {
    if (font_size) s.font_size = *font_size;
    if (color) s.color = *color;
    if (font_family) s.font_family = *font_family;
    // This tests whether a value is present, not whether it is true: a patch holding false turns
    // bold off.
    if (bold) s.bold = *bold;
    if (italic) s.italic = *italic;
    if (underline) s.underline = *underline;
    if (strikethrough) s.strikethrough = *strikethrough;
}

void StylePatch::override_with(const StylePatch& over) {
    if (over.font_size) font_size = over.font_size;
    if (over.color) color = over.color;
    if (over.font_family) font_family = over.font_family;
    if (over.bold) bold = over.bold;
    if (over.italic) italic = over.italic;
    if (over.underline) underline = over.underline;
    if (over.strikethrough) strikethrough = over.strikethrough;
}

}  // namespace elements
