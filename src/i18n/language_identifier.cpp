/*
 * Splits the text at hyphens and fits the pieces, left to right, into a required language, an
 * optional script, an optional region and then variants. The index moves on only when a piece fits
 * its slot, so an absent script or region costs nothing, and whatever remains must pass as a
 * variant or the whole text is rejected. Character tests and case changes cover ASCII only.
 */
#include "i18n/language_identifier.hpp"

#include <algorithm>
#include <vector>

namespace i18n {
namespace {

bool all_of(std::string_view s, bool (*pred)(char)) {
    return std::all_of(s.begin(), s.end(), pred);
}
bool alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool digit(char c) { return c >= '0' && c <= '9'; }
bool alnum(char c) { return alpha(c) || digit(c); }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string cased(std::string_view s, bool title, bool up) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        out.push_back((up || (title && i == 0)) ? upper(s[i]) : lower(s[i]));
    }
    return out;
}

}  // namespace

std::optional<std::string> parse_language_identifier(std::string_view text) {
    std::vector<std::string_view> subtags;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('-', start);
        // An empty text or a doubled or trailing hyphen gives an empty piece, which fails the
        // length checks below.
        subtags.push_back(text.substr(start, end == std::string_view::npos ? text.npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }

    std::size_t i = 0;
    const std::string_view language = subtags[i++];
    const std::size_t n = language.size();
    // Four letters are refused here, so a script cannot stand alone: "Latn" gives nothing.
    if (!((n >= 2 && n <= 3) || (n >= 5 && n <= 8)) || !all_of(language, alpha)) return std::nullopt;
    std::string out = cased(language, false, false);

    if (i < subtags.size() && subtags[i].size() == 4 && all_of(subtags[i], alpha)) {
        out += '-' + cased(subtags[i++], true, false);
    }
    if (i < subtags.size() && ((subtags[i].size() == 2 && all_of(subtags[i], alpha)) ||
                               (subtags[i].size() == 3 && all_of(subtags[i], digit)))) {
        out += '-' + cased(subtags[i++], false, true);
    }
    for (; i < subtags.size(); ++i) {
        const std::string_view v = subtags[i];
        const bool long_variant = v.size() >= 5 && v.size() <= 8 && all_of(v, alnum);
        // Four characters need a leading digit: "de-1996" passes, while the second script in
        // "sr-Latn-Cyrl" is rejected here.
        const bool short_variant = v.size() == 4 && digit(v[0]) && all_of(v, alnum);
        if (!long_variant && !short_variant) return std::nullopt;
        out += '-' + cased(v, false, false);
    }
    return out;
}

}  // namespace i18n
