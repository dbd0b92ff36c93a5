#pragma once
// Case-insensitive matching helpers on UTF-8 text, with the Unicode tables of ICU: the full
// lower-case mapping (one character may become several) and words split at White_Space.

#include <string>
#include <string_view>
#include <vector>

namespace i18n {

// The text with the full Unicode lower-case mapping of the root locale. Ill-formed UTF-8 is
// read as U+FFFD.
[[nodiscard]] std::string lower_case(std::string_view text);

// The pieces of the text between runs of White_Space characters; empty pieces are skipped.
[[nodiscard]] std::vector<std::string_view> split_white_space(std::string_view text);

}  // namespace i18n
