#pragma once
// A set of optional changes to the style of a text span: the style for the next typed text, and
// what the text toolbar applies over a range. A field that is absent leaves the span's value.

#include <cstdint>
#include <optional>

#include "elements/font_family.hpp"
#include "elements/text_box.hpp"
#include "util/rgba8.hpp"

namespace elements {

// The four on/off styles of a span.
enum class StyleFlag : uint8_t { Bold, Italic, Underline, Strikethrough };

[[nodiscard]] bool flag_of(const TextSpan& s, StyleFlag f);
void set_flag(TextSpan& s, StyleFlag f, bool value);

struct StylePatch {
    std::optional<uint16_t> font_size;
    std::optional<util::Rgba8> color;
    std::optional<bool> bold;
    std::optional<bool> italic;
    std::optional<bool> underline;
    std::optional<bool> strikethrough;
    std::optional<FontFamily> font_family;

    // Every field absent.
    [[nodiscard]] bool empty() const;
    // The patch's value for one flag.
    [[nodiscard]] std::optional<bool>& flag(StyleFlag f);
    [[nodiscard]] const std::optional<bool>& flag(StyleFlag f) const;
    // Writes every field the patch sets into the span.
    void apply_to(TextSpan& s) const;
    // Every field that `over` sets replaces this patch's value.
    void override_with(const StylePatch& over);

    bool operator==(const StylePatch&) const = default;
};

}  // namespace elements
