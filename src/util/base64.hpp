#pragma once
// Base64 with the standard alphabet ("+" and "/") and "=" padding. Decoding is strict and
// canonical: exactly one text decodes to given bytes, so a stored value cannot be altered
// without changing what it means.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace util::base64 {

// Encodes bytes; the length of the result is always a multiple of 4.
[[nodiscard]] std::string encode(std::span<const uint8_t> bytes);
[[nodiscard]] std::string encode(std::string_view bytes);

// Decodes padded standard Base64. Rejected: a length that is not a multiple of 4, any
// character outside the alphabet (white space and line breaks included), padding anywhere but
// the last one or two places of the text, and non-zero bits left over in the last character
// before the padding. The empty text decodes to no bytes.
[[nodiscard]] Result<std::vector<uint8_t>> decode(std::string_view text);

}  // namespace util::base64
