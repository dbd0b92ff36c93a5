#pragma once
// Placeables in resolved messages are wrapped in Unicode directional isolates so that a
// value written right-to-left cannot reorder the sentence around it. The marks stay in the
// text that `tr` returns; the UI font has no glyph for them, so drawing code removes them.

#include <string>
#include <string_view>

namespace i18n {

inline constexpr std::string_view first_strong_isolate = "\u2068";
inline constexpr std::string_view pop_directional_isolate = "\u2069";

// The text without any U+2068 FIRST STRONG ISOLATE or U+2069 POP DIRECTIONAL ISOLATE.
[[nodiscard]] std::string strip_isolation_marks(std::string_view text);

}  // namespace i18n
