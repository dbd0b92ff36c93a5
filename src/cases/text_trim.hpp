#pragma once
// Trimming of Unicode white space (the White_Space property) from the ends of UTF-8 text.

#include <string_view>

namespace cases {

// The text without Unicode white space at either end.
[[nodiscard]] std::string_view trim_white_space(std::string_view text);

// The text without Unicode white space at its end.
[[nodiscard]] std::string_view trim_end_white_space(std::string_view text);

}  // namespace cases
