#include "cases/text_trim.hpp"

#include <array>

namespace cases {
namespace {

// Every White_Space code point, UTF-8 encoded. UTF-8 is self-synchronising, so matching whole
// encoded sequences at either end never splits another character.
constexpr std::array<std::string_view, 25> kWhiteSpace = {
    "\x09", "\x0a", "\x0b", "\x0c", "\x0d", "\x20",
    "\xc2\x85", "\xc2\xa0", "\xe1\x9a\x80",
    "\xe2\x80\x80", "\xe2\x80\x81", "\xe2\x80\x82", "\xe2\x80\x83", "\xe2\x80\x84", "\xe2\x80\x85",
    "\xe2\x80\x86", "\xe2\x80\x87", "\xe2\x80\x88", "\xe2\x80\x89", "\xe2\x80\x8a",
    "\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\xaf", "\xe2\x81\x9f", "\xe3\x80\x80"};

size_t leading(std::string_view s) {
    for (auto w : kWhiteSpace)
        if (s.starts_with(w)) return w.size();
    return 0;
}

size_t trailing(std::string_view s) {
    for (auto w : kWhiteSpace)
        if (s.ends_with(w)) return w.size();
    return 0;
}

}  // namespace

std::string_view trim_end_white_space(std::string_view text) {
    while (size_t n = trailing(text)) text.remove_suffix(n);
    return text;
}

std::string_view trim_white_space(std::string_view text) {
    while (size_t n = leading(text)) text.remove_prefix(n);
    return trim_end_white_space(text);
}

}  // namespace cases
