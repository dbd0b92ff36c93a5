#pragma once
// The reader that turns a built-in public key, held as PEM text, into the 32 bytes of an
// Ed25519 verification key.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace announcements {

using Ed25519Key = std::array<uint8_t, 32>;

// Lines at least 5 bytes long that begin with "-----" are the marker lines and are dropped;
// the rest is joined, trimmed and decoded as canonical Base64. The key is the last 32 decoded
// bytes (the raw key behind the 12-byte header of an Ed25519 SubjectPublicKeyInfo); fewer than
// 32 bytes, text that is not UTF-8 or Base64 that is not canonical give nothing.
[[nodiscard]] std::optional<Ed25519Key> ed25519_key_from_pem(std::string_view pem);

}  // namespace announcements
