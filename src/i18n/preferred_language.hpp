#pragma once
// The language a first start proposes, from the user's locale environment.

#include <string>
#include <string_view>

namespace i18n {

// The values of the locale variables; an unset variable is an empty text.
struct LocaleEnvironment {
    std::string_view language;     // LANGUAGE: a colon-separated priority list
    std::string_view lc_all;       // LC_ALL
    std::string_view lc_messages;  // LC_MESSAGES
    std::string_view lang;         // LANG
};

// The settings tag of the first candidate that names one of our languages, or an empty text
// when none does. The candidates are the entries of LANGUAGE in order, then the locale that
// governs messages: the first of LC_ALL, LC_MESSAGES and LANG that is set. Each candidate
// loses its codeset and modifier ("pt_PT.UTF-8@euro" -> "pt_PT"); "C" and "POSIX" name no
// language. A candidate decides by its first two characters, lower-cased: "pt" gives
// "pt_BR", "es" gives "es", "it" gives "it" and "en" gives "en"; anything else is passed
// over.
[[nodiscard]] std::string preferred_language(const LocaleEnvironment& env);

}  // namespace i18n
