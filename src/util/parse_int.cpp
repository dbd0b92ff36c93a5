/*
 * Accumulates digits with an overflow check before each step; parse_i32 adds the sign and the
 * narrower range.
 */
#include "util/parse_int.hpp"

#include <limits>

namespace util {

std::optional<std::uint64_t> parse_digits(std::string_view s) {
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto d = static_cast<std::uint64_t>(c - '0');
        // Tests v * 10 + d without computing it: for v = 1844674407370955161, d = 5 passes and d =
        // 6 is refused.
        if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

std::optional<std::int32_t> parse_i32(std::string_view s) {
    bool negative = false;
    if (s.starts_with('+') || s.starts_with('-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    const auto v = parse_digits(s);
    if (!v) return std::nullopt;
    // The negative side reaches one further: "-2147483648" is accepted, "2147483648" is not.
    const std::uint64_t limit = negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1;
    if (*v > limit) return std::nullopt;
    // Negated in 64 bits, because 2147483648 does not fit an int32_t.
    return negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(*v)) : static_cast<std::int32_t>(*v);
}

}  // namespace util
