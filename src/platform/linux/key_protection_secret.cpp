// Key protection through the Secret Service (libsecret). The service holds one random 32-byte
// secret per user under our schema; protect() encrypts with it (XChaCha20-Poly1305, a fresh
// nonce per call), unprotect() decrypts. Nothing here prompts: a locked keyring or default
// collection is reported as Unavailable, so the caller keeps its files untouched.

#include "platform/key_protection.hpp"

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include <libsecret/secret.h>
#include <sodium.h>

namespace platform {
namespace {

constexpr size_t kSecretBytes = 32;
constexpr size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr size_t kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr const char* kPurpose = "case-vault-wrap";

const SecretSchema* schema() {
    static const SecretSchema s = {
        "org.quorvalen.CaseVault",
        SECRET_SCHEMA_NONE,
        {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}

struct GErrorFree { void operator()(GError* e) const { g_error_free(e); } };
struct GObjectUnref { void operator()(gpointer o) const { g_object_unref(o); } };
struct GHashUnref { void operator()(GHashTable* h) const { g_hash_table_unref(h); } };
struct GListFree { void operator()(GList* l) const { g_list_free_full(l, g_object_unref); } };
struct SecretValueUnref { void operator()(SecretValue* v) const { secret_value_unref(v); } };

using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
using ServicePtr = std::unique_ptr<SecretService, GObjectUnref>;
using CollectionPtr = std::unique_ptr<SecretCollection, GObjectUnref>;
using HashPtr = std::unique_ptr<GHashTable, GHashUnref>;
using ListPtr = std::unique_ptr<GList, GListFree>;
using ValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

ProtectError unavailable(std::string what, GError* e) {
    std::string msg = std::move(what);
    if (e != nullptr) msg += std::string(": ") + e->message;
    return {ProtectFailure::Unavailable, std::move(msg)};
}

ProtectError invalid(std::string what) { return {ProtectFailure::Invalid, std::move(what)}; }

// A 32-byte secret that wipes itself.
struct UserSecret {
    unsigned char bytes[kSecretBytes] = {};
    ~UserSecret() { sodium_memzero(bytes, sizeof bytes); }
};

HashPtr our_attributes() {
    GHashTable* h = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(h, const_cast<char*>("purpose"), const_cast<char*>(kPurpose));
    return HashPtr(h);
}

class SecretServiceProtector final : public KeyProtector {
public:
    ProtectResult<std::vector<uint8_t>> protect(std::span<const uint8_t> plain) override {
        if (sodium_init() < 0) return std::unexpected(unavailable("libsodium", nullptr));
        auto secret = std::make_unique<UserSecret>();
        auto found = load_secret(*secret);
        if (!found) return std::unexpected(found.error());
        if (!*found) {
            auto stored = create_secret(*secret);
            if (!stored) return std::unexpected(stored.error());
        }
        std::vector<uint8_t> out(kNonceBytes + plain.size() + kTagBytes);
        randombytes_buf(out.data(), kNonceBytes);
        crypto_aead_xchacha20poly1305_ietf_encrypt(out.data() + kNonceBytes, nullptr, plain.data(), plain.size(),
                                                   nullptr, 0, nullptr, out.data(), secret->bytes);
        return out;
    }

    ProtectResult<std::vector<uint8_t>> unprotect(std::span<const uint8_t> blob) override {
        if (sodium_init() < 0) return std::unexpected(unavailable("libsodium", nullptr));
        auto secret = std::make_unique<UserSecret>();
        auto found = load_secret(*secret);
        if (!found) return std::unexpected(found.error());
        if (!*found) return std::unexpected(invalid("no protection secret for this user"));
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
    static ProtectResult<ServicePtr> service() {
        GError* e = nullptr;
        SecretService* s = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &e);
        ErrorPtr err(e);
        if (s == nullptr) return std::unexpected(unavailable("secret service", e));
        return ServicePtr(s);
    }

    // true with the secret filled in, false when the service holds none for us.
    static ProtectResult<bool> load_secret(UserSecret& out) {
        auto svc = service();
        if (!svc) return std::unexpected(svc.error());
        auto attrs = our_attributes();
        GError* e = nullptr;
        ListPtr items(secret_service_search_sync(svc->get(), schema(), attrs.get(), SECRET_SEARCH_ALL, nullptr, &e));
        ErrorPtr err(e);
        if (e != nullptr) return std::unexpected(unavailable("secret service search", e));
        if (!items) return false;
        auto* item = static_cast<SecretItem*>(items->data);
        if (secret_item_get_locked(item)) return std::unexpected(unavailable("keyring is locked", nullptr));
        GError* le = nullptr;
        if (!secret_item_load_secret_sync(item, nullptr, &le)) {
            ErrorPtr lerr(le);
            return std::unexpected(unavailable("secret service load", le));
        }
        ValuePtr value(secret_item_get_secret(item));
        if (!value) return std::unexpected(unavailable("secret service returned no value", nullptr));
        gsize len = 0;
        const gchar* data = secret_value_get(value.get(), &len);
        if (len != kSecretBytes) return std::unexpected(invalid("stored protection secret has the wrong length"));
        std::memcpy(out.bytes, data, kSecretBytes);
        return true;
    }

    static ProtectResult<void> create_secret(UserSecret& out) {
        auto svc = service();
        if (!svc) return std::unexpected(svc.error());
        // Storing into a locked collection would prompt; refuse instead.
        GError* ce = nullptr;
        CollectionPtr coll(secret_collection_for_alias_sync(svc->get(), SECRET_COLLECTION_DEFAULT,
                                                            SECRET_COLLECTION_NONE, nullptr, &ce));
        ErrorPtr cerr(ce);
        if (!coll) return std::unexpected(unavailable("no default keyring", ce));
        if (secret_collection_get_locked(coll.get())) return std::unexpected(unavailable("keyring is locked", nullptr));

        randombytes_buf(out.bytes, kSecretBytes);
        ValuePtr value(secret_value_new(reinterpret_cast<const gchar*>(out.bytes), kSecretBytes,
                                        "application/octet-stream"));
        auto attrs = our_attributes();
        GError* e = nullptr;
        gboolean ok = secret_service_store_sync(svc->get(), schema(), attrs.get(), SECRET_COLLECTION_DEFAULT,
                                                "Quorvalen case vault protection", value.get(), nullptr, &e);
        ErrorPtr err(e);
        if (!ok) return std::unexpected(unavailable("secret service store", e));
        return {};
    }
};

}  // namespace

std::shared_ptr<KeyProtector> secret_service_protector() { return std::make_shared<SecretServiceProtector>(); }

}  // namespace platform
