#pragma once
// Access to the message catalogues the program carries.

#include <array>
#include <optional>
#include <string_view>

namespace i18n {

// The settings tags that have a catalogue of their own, in the order of the language list.
inline constexpr std::array<std::string_view, 4> catalogue_tags = {"en", "pt_BR", "es", "it"};

// The bytes of the catalogue "i18n/<tag>.ftl", or nothing when `tag` has no catalogue.
// The tag is matched exactly: "pt_BR" has one, "pt-BR" and "EN" do not.
[[nodiscard]] std::optional<std::string_view> catalogue_text(std::string_view tag);

}  // namespace i18n
