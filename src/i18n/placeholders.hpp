#pragma once
// Messages whose placeholder is a word between percent signs ("%n%", "%plate%"): looked up
// without arguments, then every occurrence of the placeholder replaced by plain text.

#include <string>
#include <string_view>

namespace i18n::messages {

[[nodiscard]] std::string replace_all(std::string text, std::string_view placeholder, std::string_view value);

// tr(id) with every `placeholder` replaced by `value`.
[[nodiscard]] std::string tr_with(std::string_view id, std::string_view placeholder, std::string_view value);

}  // namespace i18n::messages
