/*
 * Wraps the Base64 key bodies set by the build in PEM marker lines, one pair for the feed and one
 * for the manifest, ready for ed25519_key_from_pem.
 */
#include "announcements/publisher_keys.hpp"

#include <fmt/format.h>

#ifndef QRV_FEED_KEY_A
#error "QRV_FEED_KEY_A is set by the build"
#endif

namespace announcements {

std::string public_key_pem(std::string_view base64_body) {
    return fmt::format("-----BEGIN PUBLIC KEY-----\r\n{}\r\n-----END PUBLIC KEY-----\r\n", base64_body);
}

DocumentKeys feed_keys() { return {public_key_pem(QRV_FEED_KEY_A), public_key_pem(QRV_FEED_KEY_B)}; }

DocumentKeys manifest_keys() { return {public_key_pem(QRV_MANIFEST_KEY_A), public_key_pem(QRV_MANIFEST_KEY_B)}; }

}  // namespace announcements
