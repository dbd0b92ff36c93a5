/*
 * Encrypts a whole blob in memory and opens it again, under a given key or the process-wide one.
 * Opening goes by the version byte: the single-piece form is decrypted here, the streamed form is
 * fed through a SealReader. That reader calls unseal_with for the single-piece form in turn, and
 * since each side hands over only the other's version, the calls cannot go round in circles.
 */
#include "cases/crypto/seal.hpp"
#include "cases/crypto/seal_stream.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sodium.h>

#include "cases/crypto/data_key.hpp"
#include "cases/crypto/sodium.hpp"

namespace cases::crypto {
namespace {

constexpr uint8_t kMagic[4] = {'Q', 'V', 'C', '1'};
constexpr size_t kNonce = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
static_assert(4 + 1 + kNonce == kSealHeaderBytes);
static_assert(kSealHeaderBytes + crypto_aead_xchacha20poly1305_ietf_ABYTES == kSealOverheadBytes);

}  // namespace

Bytes seal_with(const SecretKey& key_in, ByteView plaintext) {
    ensure_sodium();
    SecretKey key = key_in;
    // A 100-byte plaintext gives 145 bytes: magic at 0, version at 4, nonce at 5, ciphertext at 29
    // and tag at 129.
    Bytes out(plaintext.size() + kSealOverheadBytes);
    std::memcpy(out.data(), kMagic, 4);
    out[4] = kSealVersion;
    random_bytes(out.data() + 5, kNonce);
    if (crypto_aead_xchacha20poly1305_ietf_encrypt(out.data() + kSealHeaderBytes, nullptr, plaintext.data(),
                                                   plaintext.size(), nullptr, 0, nullptr, out.data() + 5,
                                                   key.data()) != 0) {
        std::fputs("Quorvalen: seal media\n", stderr);
        std::abort();
    }
    return out;
}

std::optional<Bytes> unseal_with(const SecretKey& key_in, ByteView blob) {
    ensure_sodium();
    if (blob.size() >= 5 && std::memcmp(blob.data(), kMagic, 4) == 0 && blob[4] == kSealStreamVersion) {
        // A media file in the streamed form, opened whole by a reader that holds it whole.
        SealReader reader(key_in);
        Bytes out;
        // Chunks opened before a failure sit in out, which is dropped here, so a cut-off blob
        // yields nothing rather than its beginning.
        if (!reader.push(blob, out) || !reader.finish(out)) return std::nullopt;
        return out;
    }
    // The size test comes first: it keeps the reads of magic and version in bounds and the output
    // size below from wrapping around.
    if (blob.size() < kSealOverheadBytes || std::memcmp(blob.data(), kMagic, 4) != 0 || blob[4] != kSealVersion)
        return std::nullopt;
    SecretKey key = key_in;
    Bytes out(blob.size() - kSealOverheadBytes);
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(out.data(), nullptr, nullptr, blob.data() + kSealHeaderBytes,
                                                   blob.size() - kSealHeaderBytes, nullptr, 0, blob.data() + 5,
                                                   key.data()) != 0) {
        return std::nullopt;
    }
    return out;
}

std::optional<Bytes> seal(ByteView plaintext) {
    const CaseDataKey& k = data_key();
    if (k.state == DataKeyState::Unavailable) return std::nullopt;
    return seal_with(k.key, plaintext);
}

std::optional<Bytes> unseal(ByteView blob) {
    const CaseDataKey& k = data_key();
    if (k.state == DataKeyState::Unavailable) return std::nullopt;
    return unseal_with(k.key, blob);
}

}  // namespace cases::crypto
