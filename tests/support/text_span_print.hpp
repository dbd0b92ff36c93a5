#pragma once
// Readable test failure messages for text spans: {end flags} with b, i, u, s for the four flags
// and the optional fields spelled out when set.

#include <ostream>

#include "elements/font_family.hpp"
#include "elements/text_box.hpp"

namespace elements {

inline void PrintTo(const TextSpan& s, std::ostream* os) {
    *os << "{" << s.end << (s.bold ? " b" : "") << (s.italic ? " i" : "") << (s.underline ? " u" : "")
        << (s.strikethrough ? " s" : "");
    if (s.font_size) *os << " size " << *s.font_size;
    if (s.color) *os << " colour " << int(s.color->r) << "," << int(s.color->g) << "," << int(s.color->b);
    if (s.font_family) *os << " family " << font_family_name(*s.font_family);
    *os << "}";
}

}  // namespace elements
