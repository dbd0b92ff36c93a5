/*
 * Collects candidate locale names in order of priority, then returns the tag of the first one that
 * maps to a supported language. Unusable candidates yield an empty tag and are passed over.
 */
#include "i18n/preferred_language.hpp"

#include <array>
#include <utility>
#include <vector>

namespace i18n {
namespace {

std::string_view strip_codeset_and_modifier(std::string_view name) {
    return name.substr(0, name.find_first_of(".@"));
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string tag_for(std::string_view candidate) {
    const std::string_view name = strip_codeset_and_modifier(candidate);
    // The length check also guards the reads of name[0] and name[1] below.
    if (name.size() < 2 || name == "C" || name == "POSIX") return {};
    const std::string prefix{lower(name[0]), lower(name[1])};
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> map = {{
        {"pt", "pt_BR"}, {"es", "es"}, {"it", "it"}, {"en", "en"},
    }};
    for (const auto& [from, to] : map) {
        if (prefix == from) return std::string(to);
    }
    return {};
}

}  // namespace

std::string preferred_language(const LocaleEnvironment& env) {
    std::vector<std::string_view> candidates;
    std::size_t start = 0;
    // After a trailing colon start equals the size, which substr still accepts; the resulting
    // empty candidate is skipped later.
    while (start <= env.language.size() && !env.language.empty()) {
        const std::size_t end = env.language.find(':', start);
        candidates.push_back(env.language.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    // Only the first non-empty variable counts, even if it names no supported language: LC_ALL "C"
    // hides LANG "es_ES".
    for (std::string_view messages_locale : {env.lc_all, env.lc_messages, env.lang}) {
        if (!messages_locale.empty()) {
            candidates.push_back(messages_locale);
            break;
        }
    }
    for (std::string_view candidate : candidates) {
        if (std::string tag = tag_for(candidate); !tag.empty()) return tag;
    }
    return {};
}

}  // namespace i18n
