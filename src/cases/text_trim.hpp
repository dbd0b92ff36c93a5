#pragma once
// Trimming of Unicode white space (the White_Space property) from both ends of UTF-8 text.

#include <string_view>

namespace cases {

[[nodiscard]] std::string_view trim_white_space(std::string_view text);

}  // namespace cases
