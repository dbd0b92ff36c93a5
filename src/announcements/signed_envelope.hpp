#pragma once
// The signed envelope in which the update manifest and the announcements feed arrive: a JSON
// object {"payload": <the document as a JSON string>, "signature": <Base64 Ed25519 signature
// over the payload's bytes>} (or the array [payload, signature]). A document is trusted when
// it verifies under either of the two built-in keys of its kind. Every failure gives the same
// empty result: the callers treat an unaccepted document as no document.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "announcements/pem_key.hpp"

namespace signed_envelope {

// The payload text when the envelope is well formed and its signature verifies under `key`.
[[nodiscard]] std::optional<std::string> verify(std::string_view envelope, const announcements::Ed25519Key& key);

// Reads the envelope with key A, then with key B, and hands the payload to `read_payload`
// (std::optional<T>(std::string_view)). A payload that verifies but does not read counts as a
// bad signature. Both keys must read from their PEM text, or nothing is accepted.
template <class Reader>
[[nodiscard]] auto accept(std::string_view envelope, std::string_view pem_a, std::string_view pem_b, Reader&& read_payload)
    -> decltype(read_payload(std::string_view{})) {
    const auto key_a = announcements::ed25519_key_from_pem(pem_a);
    const auto key_b = announcements::ed25519_key_from_pem(pem_b);
    if (!key_a || !key_b) return std::nullopt;
    for (const auto* key : {&*key_a, &*key_b}) {
        if (auto payload = verify(envelope, *key)) {
            if (auto record = read_payload(std::string_view(*payload))) return record;
        }
    }
    return std::nullopt;
}

}  // namespace signed_envelope
