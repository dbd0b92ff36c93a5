#pragma once
// The key envelope (version 0x01, 24-byte nonce, XChaCha20-Poly1305 ciphertext and tag of the
// data key under a wrap key) and the two wrap keys it may be sealed under.

#include <optional>
#include <string_view>

#include "cases/crypto/bytes.hpp"
#include "cases/crypto/vault_env.hpp"

namespace cases::crypto {

inline constexpr uint8_t kEnvelopeVersion = 0x01;
inline constexpr size_t kEnvelopeBytes = 73;  // for a 32-byte key

// Builds an envelope of `plaintext` under `wrap_key` with a fresh nonce.
[[nodiscard]] Bytes make_envelope(const SecretKey& wrap_key, ByteView plaintext);

// Opens an envelope; nothing when it is 40 bytes or shorter, has another version byte or
// fails authentication.
[[nodiscard]] std::optional<SecretBytes> open_envelope(ByteView envelope, const SecretKey& wrap_key);

// HKDF-SHA-256 with no salt over the installation secret, info `label`; the fallback wrap key
// when the installation secret is absent.
[[nodiscard]] SecretKey derive_wrap_key(const VaultEnv& env, std::string_view label);

// HKDF-SHA-256 with the machine salt over the fallback input keying value, info `label`.
[[nodiscard]] SecretKey fallback_wrap_key(const VaultEnv& env, std::string_view label);

struct OpenedEnvelope {
    SecretBytes plaintext;
    // The fallback key opened it although an installation secret exists: rewrap it.
    bool needs_rewrap = false;
};

// Tries the installation secret's wrap key, then the fallback wrap key.
[[nodiscard]] std::optional<OpenedEnvelope> open_sealed(const VaultEnv& env, ByteView envelope, std::string_view label);

}  // namespace cases::crypto
