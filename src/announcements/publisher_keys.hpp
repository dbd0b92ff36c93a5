#pragma once
// The built-in public keys that the maker's signed documents are checked against: two for the
// announcements feed and two for the update manifest, never one kind's for the other. Each is
// a PEM SubjectPublicKeyInfo block (three lines, CRLF line ends) around a Base64 body that the
// build sets (cache variables QRV_FEED_KEY_A/B and QRV_MANIFEST_KEY_A/B).

#include <string>

namespace announcements {

struct DocumentKeys {
    std::string key_a;  // PEM text, tried first
    std::string key_b;
};

[[nodiscard]] DocumentKeys feed_keys();
[[nodiscard]] DocumentKeys manifest_keys();

// A PEM public-key block around a Base64 body, as the built-in keys are written.
[[nodiscard]] std::string public_key_pem(std::string_view base64_body);

}  // namespace announcements
