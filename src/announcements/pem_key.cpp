/*
 * Extracts a raw Ed25519 key from PEM text: the lines that are not markers are joined, decoded,
 * and the tail of the result is taken.
 */
#include "announcements/pem_key.hpp"

#include <algorithm>
#include <string>

#include "cases/text_trim.hpp"
#include "util/base64.hpp"
#include "util/utf8.hpp"

namespace announcements {

std::optional<Ed25519Key> ed25519_key_from_pem(std::string_view pem) {
    if (!util::utf8::is_valid(pem)) return std::nullopt;
    std::string body;
    size_t start = 0;
    // With `<=`, text that ends in a newline gets one more pass over an empty last line, where
    // `last` ends the loop.
    while (start <= pem.size()) {
        size_t end = pem.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last) end = pem.size();
        std::string_view line = pem.substr(start, end - start);
        if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!(line.size() >= 5 && line.starts_with("-----"))) body += line;
        if (last) break;
        start = end + 1;
    }
    auto bytes = util::base64::decode(cases::trim_white_space(body));
    if (!bytes || bytes->size() < 32) return std::nullopt;
    Ed25519Key key;
    // An Ed25519 SubjectPublicKeyInfo has 44 bytes, so bytes 12 to 43 are copied.
    std::copy(bytes->end() - 32, bytes->end(), key.begin());
    return key;
}

}  // namespace announcements
