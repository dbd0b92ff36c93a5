#pragma once
// Whole numbers from text typed or passed by a user: ASCII digits only, no spaces, no other
// characters, and a value that fits its type; anything else is no number.

#include <cstdint>
#include <optional>
#include <string_view>

namespace util {

// One or more ASCII digits; the value must fit 64 bits.
[[nodiscard]] std::optional<std::uint64_t> parse_digits(std::string_view s);

// An optional single '+' or '-', then one or more ASCII digits, within the 32-bit signed range.
[[nodiscard]] std::optional<std::int32_t> parse_i32(std::string_view s);

}  // namespace util
