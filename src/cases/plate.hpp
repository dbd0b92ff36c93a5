#pragma once
// Plates are compared everywhere in one normalised form: only the ASCII letters and digits of
// the text, letters in upper case. Every other character (blanks, hyphens, dots, accented or
// full-width letters and digits) is dropped, never mapped.

#include <string>
#include <string_view>

namespace cases {

[[nodiscard]] std::string normalize_plate(std::string_view plate);

}  // namespace cases
