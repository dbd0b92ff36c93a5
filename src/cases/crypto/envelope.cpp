/*
 * Seals a plaintext such as the data key under a wrap key and opens it again. The wrap key is
 * derived by HKDF on each call, from the installation secret or from the fallback values, so
 * sealing and opening must use the same label. open_sealed tries both derivations and tells the
 * caller when the stored envelope should move to the installation secret.
 */
#include "cases/crypto/envelope.hpp"

#include <sodium.h>

#include "cases/crypto/hkdf.hpp"
#include "cases/crypto/sodium.hpp"

namespace cases::crypto {
namespace {

constexpr size_t kNonce = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr size_t kTag = crypto_aead_xchacha20poly1305_ietf_ABYTES;

ByteView label_bytes(std::string_view label) {
    return {reinterpret_cast<const uint8_t*>(label.data()), label.size()};
}

}  // namespace

Bytes make_envelope(const SecretKey& wrap_key, ByteView plaintext) {
    ensure_sodium();
    // 1 version byte + 24 nonce + plaintext + 16 tag: a 32-byte key gives 73 bytes.
    Bytes out(1 + kNonce + plaintext.size() + kTag);
    out[0] = kEnvelopeVersion;
    random_bytes(out.data() + 1, kNonce);
    crypto_aead_xchacha20poly1305_ietf_encrypt(out.data() + 1 + kNonce, nullptr, plaintext.data(), plaintext.size(),
                                               nullptr, 0, nullptr, out.data() + 1, wrap_key.data());
    return out;
}

std::optional<SecretBytes> open_envelope(ByteView envelope, const SecretKey& wrap_key) {
    ensure_sodium();
    // Version, nonce and tag take 41 bytes, so at 41 the plaintext is empty and the subtraction
    // below cannot wrap around.
    if (envelope.size() <= 40 || envelope[0] != kEnvelopeVersion) return std::nullopt;
    SecretKey key = wrap_key;  // our own copy, wiped when it goes out of scope
    SecretBytes plain(envelope.size() - 1 - kNonce - kTag);
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(plain.data(), nullptr, nullptr, envelope.data() + 1 + kNonce,
                                                   envelope.size() - 1 - kNonce, nullptr, 0, envelope.data() + 1,
                                                   key.data()) != 0) {
        return std::nullopt;
    }
    return plain;
}

SecretKey fallback_wrap_key(const VaultEnv& env, std::string_view label) {
    return hkdf_sha256_key(env.machine_salt, env.fallback_ikm.view(), label_bytes(label));
}

SecretKey derive_wrap_key(const VaultEnv& env, std::string_view label) {
    if (env.installation_secret) return hkdf_sha256_key({}, env.installation_secret->view(), label_bytes(label));
    return fallback_wrap_key(env, label);
}

std::optional<OpenedEnvelope> open_sealed(const VaultEnv& env, ByteView envelope, std::string_view label) {
    if (env.installation_secret) {
        if (auto p = open_envelope(envelope, derive_wrap_key(env, label))) return OpenedEnvelope{std::move(*p), false};
    }
    auto p = open_envelope(envelope, fallback_wrap_key(env, label));
    if (!p) return std::nullopt;
    // With an installation secret present, getting here means its wrap key did not open the
    // envelope. Without one the fallback key is the regular key and there is nothing to rewrap.
    return OpenedEnvelope{std::move(*p), env.installation_secret.has_value()};
}

}  // namespace cases::crypto
