#pragma once
// BCP 47 language identifiers (language, optional script, region and variants), the form a
// message bundle records as its locale.

#include <optional>
#include <string>
#include <string_view>

namespace i18n {

// Parses a hyphen-separated identifier such as "pt-BR" or "sr-Latn-RS" and returns it in
// canonical case ("pt-BR", "sr-Latn-RS"); nothing when it is not a well-formed identifier.
[[nodiscard]] std::optional<std::string> parse_language_identifier(std::string_view text);

}  // namespace i18n
