// Key protection through the Secret Service (libsecret). The service holds one random 32-byte
// secret per user under our schema; protect() encrypts with it (XChaCha20-Poly1305, a fresh
// nonce per call), unprotect() decrypts. Nothing here prompts: a locked keyring or default
// collection is reported as Unavailable, so the caller keeps its files untouched.

#include "platform/key_protection.hpp"

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include <sodium.h>

#include "platform/linux/secret_service_items.hpp"

namespace platform {
namespace {

// The key length the cipher takes; load_secret() refuses a stored value of another size.
constexpr size_t kSecretBytes = 32;
constexpr size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr size_t kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
// Both the load and the store find the item under this text. Changing it would hide the existing
// secret: unprotect() would report Invalid, and protect() would create a new one.
constexpr const char* kPurpose = "case-vault-wrap";

ProtectError unavailable(const std::string& what) { return {ProtectFailure::Unavailable, what}; }

ProtectError invalid(std::string what) { return {ProtectFailure::Invalid, std::move(what)}; }

// A 32-byte secret that wipes itself.
struct UserSecret {
    unsigned char bytes[kSecretBytes] = {};
    // sodium_memzero, because the compiler may drop a plain memset on memory about to go away.
    ~UserSecret() { sodium_memzero(bytes, sizeof bytes); }
};

// A blob is the nonce, then the ciphertext, then the tag. No state is kept between calls: each one
// fetches the secret from the service into a buffer that is wiped on return.
class SecretServiceProtector final : public KeyProtector {
public:
    ProtectResult<std::vector<uint8_t>> protect(std::span<const uint8_t> plain) override {
        // Must come before the random and cipher calls. A repeated call returns 1, so only a
        // negative result is a failure.
        if (sodium_init() < 0) return std::unexpected(unavailable("libsodium"));
        auto secret = std::make_unique<UserSecret>();
        auto found = load_secret(*secret);
        // A failed load must end here and not fall through to create_secret(): a new secret stored
        // over one that merely could not be read would leave earlier blobs impossible to open.
        if (!found) return std::unexpected(found.error());
        if (!*found) {
            auto stored = create_secret(*secret);
            if (!stored) return std::unexpected(stored.error());
        }
        // For a 32-byte key this is 24 + 32 + 16 = 72 bytes.
        std::vector<uint8_t> out(kNonceBytes + plain.size() + kTagBytes);
        // The nonce is not secret and travels at the front of the blob, where unprotect() reads it
        // back. At 24 bytes, random values are long enough not to repeat under one key.
        randombytes_buf(out.data(), kNonceBytes);
        crypto_aead_xchacha20poly1305_ietf_encrypt(out.data() + kNonceBytes, nullptr, plain.data(), plain.size(),
                                                   nullptr, 0, nullptr, out.data(), secret->bytes);
        return out;
    }

    ProtectResult<std::vector<uint8_t>> unprotect(std::span<const uint8_t> blob) override {
        if (sodium_init() < 0) return std::unexpected(unavailable("libsodium"));
        auto secret = std::make_unique<UserSecret>();
        auto found = load_secret(*secret);
        if (!found) return std::unexpected(found.error());
        // Unlike protect(), this does not create a secret, since a new one could not open an
        // existing blob.
        if (!*found) return std::unexpected(invalid("no protection secret for this user"));
        // Keeps the subtraction below from wrapping around. A blob of exactly 40 bytes passes and,
        // if its tag verifies, opens to an empty result.
        if (blob.size() < kNonceBytes + kTagBytes) return std::unexpected(invalid("protected blob too short"));
        std::vector<uint8_t> out(blob.size() - kNonceBytes - kTagBytes);
        if (crypto_aead_xchacha20poly1305_ietf_decrypt(out.data(), nullptr, nullptr, blob.data() + kNonceBytes,
                                                       blob.size() - kNonceBytes, nullptr, 0, blob.data(),
                                                       secret->bytes) != 0) {
            sodium_memzero(out.data(), out.size());
            return std::unexpected(invalid("protected blob does not open under this user's secret"));
        }
        return out;
    }

private:
    // true with the secret filled in, false when the service holds none for us.
    static ProtectResult<bool> load_secret(UserSecret& out) {
        auto found = secret_items::load(kPurpose);
        if (!found) return std::unexpected(unavailable(found.error()));
        if (!*found) return false;
        std::string& bytes = **found;
        const bool right_size = bytes.size() == kSecretBytes;
        if (right_size) std::memcpy(out.bytes, bytes.data(), kSecretBytes);
        // Wiped before the length is acted on, so the service's copy is cleared on both paths.
        sodium_memzero(bytes.data(), bytes.size());
        if (!right_size) return std::unexpected(invalid("stored protection secret has the wrong length"));
        return true;
    }

    // Leaves the new bytes in `out`, so protect() encrypts with them without a second load. If the
    // store fails, protect() returns before encrypting, and no blob is made under a secret that
    // was not kept.
    static ProtectResult<void> create_secret(UserSecret& out) {
        randombytes_buf(out.bytes, kSecretBytes);
        auto stored = secret_items::store(kPurpose, "Quorvalen case vault protection",
                                          std::string_view(reinterpret_cast<const char*>(out.bytes), kSecretBytes),
                                          "application/octet-stream");
        if (!stored) return std::unexpected(unavailable(stored.error()));
        return {};
    }
};

}  // namespace

std::shared_ptr<KeyProtector> secret_service_protector() { return std::make_shared<SecretServiceProtector>(); }

}  // namespace platform
