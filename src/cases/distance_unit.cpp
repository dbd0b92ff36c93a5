/*
 * Tests a unit text for miles; the size check guards both character reads.
 */
#include "cases/distance_unit.hpp"

#include "cases/text_trim.hpp"

namespace cases {

bool is_miles(std::string_view unit) {
    const std::string_view t = trim_white_space(unit);
    return t.size() == 2 && (t[0] == 'M' || t[0] == 'm') && (t[1] == 'I' || t[1] == 'i');
}

}  // namespace cases
