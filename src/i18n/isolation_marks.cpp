#include "i18n/isolation_marks.hpp"

namespace i18n {

std::string strip_isolation_marks(std::string_view text) {
    // Both marks are three UTF-8 bytes, E2 81 A8 and E2 81 A9; no other character's
    // encoding contains that sequence, so a byte scan is exact.
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xE2 &&
            static_cast<unsigned char>(text[i + 1]) == 0x81 &&
            (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
             static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            i += 3;
            continue;
        }
        out.push_back(text[i]);
        ++i;
    }
    return out;
}

}  // namespace i18n
