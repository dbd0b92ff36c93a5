#pragma once
// The interface language at start. When the settings ask for the language prompt, the
// language the user's locale names is preselected in it and the messages switch to it at
// once, so the prompt opens in that language; otherwise the configured language stays.

#include <string>
#include <string_view>

#include "platform/environment.hpp"

namespace app {

struct StartLanguage {
    std::string preselected_tag;  // the tag the language prompt starts on; may be empty
    bool prompt_open = false;     // the language prompt is shown on this start
    bool switch_messages = false; // make preselected_tag the current language now
};

// `ask_language_on_start` and `locale` are the settings of the same names; the locale
// variables (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) are read through `env`.
[[nodiscard]] StartLanguage choose_start_language(bool ask_language_on_start, std::string_view locale,
                                                  const platform::EnvLookup& env);

}  // namespace app
