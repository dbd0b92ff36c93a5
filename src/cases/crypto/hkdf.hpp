#pragma once
// HKDF with HMAC-SHA-256 (RFC 5869), built on libsodium's HMAC because libsodium 1.0.18 has
// no HKDF of its own.

#include <cstddef>

#include "cases/crypto/bytes.hpp"
#include "util/result.hpp"

namespace cases::crypto {

inline constexpr size_t kHkdfHashBytes = 32;
inline constexpr size_t kHkdfMaxOutput = 255 * kHkdfHashBytes;

// PRK = HMAC-SHA-256(salt, ikm); an empty salt stands for 32 zero bytes.
[[nodiscard]] SecretKey hkdf_sha256_extract(ByteView salt, ByteView ikm);

// OKM of `length` bytes from a pseudo-random key; fails when `length` exceeds 255 blocks.
[[nodiscard]] util::Result<SecretBytes> hkdf_sha256_expand(ByteView prk, ByteView info, size_t length);

// Extract, then expand.
[[nodiscard]] util::Result<SecretBytes> hkdf_sha256(ByteView salt, ByteView ikm, ByteView info, size_t length);

// The 32-byte case of the vault: extract then exactly one expand block.
[[nodiscard]] SecretKey hkdf_sha256_key(ByteView salt, ByteView ikm, ByteView info);

}  // namespace cases::crypto
