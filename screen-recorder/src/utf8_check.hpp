#pragma once
// Whether bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
// Paths are bytes on Linux; recordings and the restart state need them as text.

#include <string_view>

namespace screen_recorder {

[[nodiscard]] bool is_valid_utf8(std::string_view s);

}  // namespace screen_recorder
