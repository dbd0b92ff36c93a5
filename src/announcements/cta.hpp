#pragma once
// The call to action of an announcement: its button label in the user's language and the rule
// that decides whether its link may be opened. The link is parsed, never sliced: only an
// https address whose host is the maker's domain (a build constant) or one of its subdomains
// passes; user information, odd characters and hosts that merely begin with the domain fail.

#include <optional>
#include <string>
#include <string_view>

#include "announcements/announcement.hpp"

namespace announcements {

// The maker's domain, lower case (cache variable QRV_MAKER_DOMAIN).
[[nodiscard]] std::string_view maker_domain();

// The label for `language`, else "en", else "pt_BR", else any entry; nothing when there is no
// call to action or the chosen label is empty (the caller then shows its default text).
[[nodiscard]] std::optional<std::string> pick_cta_label(const std::optional<Cta>& cta, std::string_view language);

// The host of an absolute https URL, lower case; nothing when the URL is not one or is
// malformed (user information, an empty or bracketed host, a bad port, white space, control
// characters or backslashes anywhere).
[[nodiscard]] std::optional<std::string> https_host(std::string_view url);

// True when `url` is https and its host is `domain` or ends with "." and `domain`.
[[nodiscard]] bool cta_link_allowed(std::string_view url, std::string_view domain = maker_domain());

}  // namespace announcements
