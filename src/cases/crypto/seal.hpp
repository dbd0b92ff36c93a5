#pragma once
// Sealed blobs: the one form in which case data other than the mirror is encrypted on disk.
// "QVC1", version 0x01, a 24-byte nonce, then the XChaCha20-Poly1305 ciphertext and tag of the
// plaintext under the data key (no associated data): always 45 bytes longer than the plaintext.

#include <optional>

#include "cases/crypto/bytes.hpp"

namespace cases::crypto {

inline constexpr uint8_t kSealVersion = 0x01;
inline constexpr size_t kSealHeaderBytes = 29;  // magic, version, nonce
inline constexpr size_t kSealOverheadBytes = 45;

// With the process-wide data key; nothing when it is Unavailable.
[[nodiscard]] std::optional<Bytes> seal(ByteView plaintext);
// Nothing when there is no key, the blob is malformed or it fails authentication. A blob in the
// streamed form of seal_stream.hpp opens too, whole.
[[nodiscard]] std::optional<Bytes> unseal(ByteView blob);

// The same under an explicit key.
[[nodiscard]] Bytes seal_with(const SecretKey& key, ByteView plaintext);
[[nodiscard]] std::optional<Bytes> unseal_with(const SecretKey& key, ByteView blob);

}  // namespace cases::crypto
