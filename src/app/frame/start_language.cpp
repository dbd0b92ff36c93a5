/*
 * Fills a StartLanguage from the settings, or from the locale variables when the prompt is to be
 * shown.
 */
#include "app/frame/start_language.hpp"

#include "i18n/preferred_language.hpp"

namespace app {

StartLanguage choose_start_language(bool ask_language_on_start, std::string_view locale,
                                    const platform::EnvLookup& env) {
    StartLanguage out;
    out.prompt_open = ask_language_on_start;
    if (!ask_language_on_start) {
        out.preselected_tag = std::string(locale);
        return out;
    }
    // An empty lookup function and an unset variable both read as an empty string.
    const auto read = [&](const char* name) { return env ? env(name).value_or(std::string()) : std::string(); };
    const std::string language = read("LANGUAGE");
    const std::string lc_all = read("LC_ALL");
    const std::string lc_messages = read("LC_MESSAGES");
    const std::string lang = read("LANG");
    out.preselected_tag = i18n::preferred_language({language, lc_all, lc_messages, lang});
    // Without a preferred language the prompt still opens, but the messages stay as they are.
    out.switch_messages = !out.preselected_tag.empty();
    return out;
}

}  // namespace app
