/*
 * Decides whether downloaded bytes were signed by the program publisher's key. The PEM text is
 * decoded to the raw key, the key's id is looked up in the revoked list, and only then is the
 * detached signature decoded and verified with libsodium. Each refusal has its own text, which the
 * installer passes on.
 */
#include "updater/program_signature.hpp"

#include <sodium.h>

#include <algorithm>

#include "announcements/publisher_keys.hpp"
#include "cases/api/media_upload.hpp"
#include "util/base64.hpp"

namespace updater {
namespace {

// Texts of different length are never equal, so a shortened id in the revoked list matches no key.
bool same_ascii_ci(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

}  // namespace

ProgramKey program_key() {
    return {QRV_PROGRAM_KEY_NAME, announcements::public_key_pem(QRV_PROGRAM_KEY)};
}

std::string program_key_id(const announcements::Ed25519Key& key) {
    return cases::api::sha256_hex(key).substr(0, 16);
}

util::Status check_program_signature(std::span<const uint8_t> program, std::string_view signature_b64,
                                     const ProgramKey& key, const std::vector<std::string>& revoked_key_ids) {
    const auto raw_key = announcements::ed25519_key_from_pem(key.pem);
    if (!raw_key) return util::fail("publisher key \"{}\" is unreadable", key.name);
    const std::string id = program_key_id(*raw_key);
    // Revocation comes before the signature: a revoked key is refused even when its signature
    // would verify.
    if (std::ranges::any_of(revoked_key_ids, [&](const std::string& r) { return same_ascii_ci(r, id); })) {
        return util::fail("publisher key \"{}\" ({}) is revoked", key.name, id);
    }
    if (signature_b64.empty()) return util::fail("the manifest gives no signature");
    auto sig = util::base64::decode(signature_b64);
    // The length must be settled here, because crypto_sign_verify_detached takes a bare pointer
    // and reads crypto_sign_BYTES from it.
    if (!sig || sig->size() != crypto_sign_BYTES) return util::fail("the manifest's signature is malformed");
    // sodium_init returns 1 when the library is already initialised, so only a negative result is
    // a failure.
    if (sodium_init() < 0) return util::fail("libsodium could not start");
    if (crypto_sign_verify_detached(sig->data(), program.data(), program.size(), raw_key->data()) != 0) {
        return util::fail("not signed by publisher key \"{}\" ({})", key.name, id);
    }
    return {};
}

}  // namespace updater
