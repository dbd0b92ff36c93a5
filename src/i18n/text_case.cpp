/*
 * Lower-cases by converting UTF-8 to UTF-16, mapping it with ICU and converting back, with a
 * shortcut for pure ASCII. Word splitting works directly on the UTF-8 bytes.
 */
#include "i18n/text_case.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

namespace i18n {

std::string lower_case(std::string_view text) {
    // ASCII needs no tables; most plates and names are ASCII.
    bool ascii = true;
    for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    UErrorCode err = U_ZERO_ERROR;
    int32_t len16 = 0;
    // UTF-16 never needs more units than UTF-8 has bytes, so this size always fits, with one unit
    // spare for the terminator.
    std::u16string src(text.size() + 1, u'\0');
    u_strFromUTF8WithSub(src.data(), static_cast<int32_t>(src.size()), &len16, text.data(),
                         static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &err);
    if (U_FAILURE(err)) return std::string(text);
    src.resize(static_cast<size_t>(len16));
    // Lower-casing can lengthen text: U+0130 becomes "i" plus U+0307.
    std::u16string lower(src.size() * 3 + 1, u'\0');
    err = U_ZERO_ERROR;
    // The empty locale name selects the root rules, so "I" becomes "i" whatever the system
    // language.
    const int32_t n = u_strToLower(lower.data(), static_cast<int32_t>(lower.size()), src.data(), len16, "", &err);
    if (U_FAILURE(err)) return std::string(text);
    lower.resize(static_cast<size_t>(n));
    // One UTF-16 unit takes at most three UTF-8 bytes; a surrogate pair takes four for its two
    // units.
    std::string out(lower.size() * 3 + 1, '\0');
    int32_t out_len = 0;
    err = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &out_len, lower.data(), n, &err);
    if (U_FAILURE(err)) return std::string(text);
    out.resize(static_cast<size_t>(out_len));
    return out;
}

// The pieces are views into the caller's text and must not outlive it.
std::vector<std::string_view> split_white_space(std::string_view text) {
    std::vector<std::string_view> words;
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    int32_t start = -1;
    while (i < length) {
        const int32_t at = i;
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        // U8_NEXT gives a negative value for ill-formed bytes, which therefore count as part of a
        // word.
        const bool space = c >= 0 && u_isUWhiteSpace(c);
        if (space && start >= 0) {
            words.push_back(text.substr(static_cast<size_t>(start), static_cast<size_t>(at - start)));
            start = -1;
        } else if (!space && start < 0) {
            start = at;
        }
    }
    if (start >= 0) words.push_back(text.substr(static_cast<size_t>(start)));
    return words;
}

}  // namespace i18n
