/*
 * Makes version-4 UUID text from libsodium's random bytes and checks the shape of UUID text.
 * new_uuid_v4 readies the library, fills 16 bytes and passes them to uuid_v4_from_bytes, which
 * sets the fixed bits and formats them.
 */
#include "util/uuid.hpp"

#include <cstdio>
#include <cstdlib>

#include <sodium.h>

namespace util {
namespace {

// libsodium draws from getrandom(); sodium_init() opens it once per process and is safe to
// call from several threads.
void ensure_random_source() {
    static const bool ready = [] {
        if (sodium_init() < 0) {
            std::fputs("Quorvalen: the system random source could not be initialised\n", stderr);
            std::abort();
        }
        return true;
    }();
    (void)ready;
}

}  // namespace

std::string uuid_v4_from_bytes(std::array<uint8_t, 16> b) {
    // A byte FF becomes 4F here and BF on the next line, so the fourth group starts with 8, 9, a
    // or b.
    b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (size_t i = 0; i < b.size(); ++i) {
        // Hyphens before these bytes land at characters 8, 13, 18 and 23, the places is_uuid
        // checks.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += kHex[b[i] >> 4];
        out += kHex[b[i] & 0x0F];
    }
    return out;
}

std::string new_uuid_v4() {
    ensure_random_source();
    std::array<uint8_t, 16> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    return uuid_v4_from_bytes(bytes);
}

}  // namespace util

namespace util {

bool is_uuid(std::string_view t) {
    if (t.size() != 36) return false;
    for (size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

}  // namespace util
