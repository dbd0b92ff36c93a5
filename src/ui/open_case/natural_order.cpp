/*
 * Compares two UTF-8 strings code point by code point, treating digit runs as whole numbers of any
 * length. Both strings are decoded in full, then one index into each moves along, past a whole run
 * when both sides stand at a digit and past one character otherwise. The first difference decides.
 */
#include "ui/open_case/natural_order.hpp"

#include <string>

#include "util/utf8.hpp"

namespace ui::open_case_dialog {
namespace {

std::u32string decode(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        const util::utf8::Decoded d = util::utf8::decode_one(text, pos);
        out.push_back(d.code_point);
        pos += d.length;
    }
    return out;
}

bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

char32_t fold(char32_t c) { return (c >= U'a' && c <= U'z') ? c - (U'a' - U'A') : c; }

// The run of ASCII digits starting at `i`: its end, and its start after the leading zeros.
struct DigitRun {
    size_t end;
    size_t significant;
};

DigitRun digit_run(const std::u32string& s, size_t i) {
    size_t end = i;
    while (end < s.size() && is_digit(s[end])) ++end;
    size_t sig = i;
    while (sig < end && s[sig] == U'0') ++sig;
    // A run of zeros only has `significant` equal to `end`, so 0 has length 0 and sorts before 1.
    return {end, sig};
}

}  // namespace

std::strong_ordering natural_cmp(std::string_view a_text, std::string_view b_text) {
    const std::u32string a = decode(a_text);
    const std::u32string b = decode(b_text);
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (is_digit(a[i]) && is_digit(b[j])) {
            const DigitRun ra = digit_run(a, i);
            const DigitRun rb = digit_run(b, j);
            const size_t la = ra.end - ra.significant;
            const size_t lb = rb.end - rb.significant;
            // More significant digits mean a larger number, so nothing is converted that could
            // overflow: A10 and A9 have lengths 2 and 1, and A9 comes first.
            if (la != lb) return la <=> lb;
            for (size_t k = 0; k < la; ++k) {
                if (a[ra.significant + k] != b[rb.significant + k]) return a[ra.significant + k] <=> b[rb.significant + k];
            }
            if (ra.end - i != rb.end - j) return (ra.end - i) <=> (rb.end - j);
            i = ra.end;
            j = rb.end;
            continue;
        }
        const char32_t x = fold(a[i]);
        const char32_t y = fold(b[j]);
        if (x != y) return x <=> y;
        ++i;
        ++j;
    }
    // One side is used up here, so a prefix sorts before the longer string.
    return (a.size() - i) <=> (b.size() - j);
}

}  // namespace ui::open_case_dialog
