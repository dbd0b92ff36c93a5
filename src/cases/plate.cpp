#include "cases/plate.hpp"

namespace cases {

// Working on bytes is exact here: every byte of a multi-byte UTF-8 sequence is >= 0x80, so no
// part of a non-ASCII character can pass as an ASCII letter or digit.
std::string normalize_plate(std::string_view plate) {
    std::string out;
    out.reserve(plate.size());
    for (char ch : plate) {
        auto c = static_cast<unsigned char>(ch);
        if (c >= 'a' && c <= 'z') out.push_back(static_cast<char>(c - 'a' + 'A'));
        else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out.push_back(static_cast<char>(c));
    }
    return out;
}

}  // namespace cases
