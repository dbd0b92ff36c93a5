#pragma once
// The publisher's signature of a downloaded executable: a detached Ed25519 signature, given in
// the signed manifest, over the file's bytes. It proves who built the file, where the manifest's
// SHA-256 proves which bytes were published. The publisher key is a build constant (cache
// variables QRV_PROGRAM_KEY and QRV_PROGRAM_KEY_NAME); the manifest can revoke keys by id.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "announcements/pem_key.hpp"
#include "util/result.hpp"

namespace updater {

struct ProgramKey {
    std::string name;  // shown in failure texts
    std::string pem;   // SubjectPublicKeyInfo PEM block
};

[[nodiscard]] ProgramKey program_key();

// The id a manifest names a key by: the first 8 bytes of the SHA-256 of the raw 32-byte key,
// as 16 lower-case hexadecimal digits.
[[nodiscard]] std::string program_key_id(const announcements::Ed25519Key& key);

// Success when `signature_b64` is a canonical Base64 Ed25519 signature of `program` made with
// `key`, and that key's id is not among `revoked_key_ids` (compared without regard to case).
[[nodiscard]] util::Status check_program_signature(std::span<const uint8_t> program, std::string_view signature_b64,
                                                   const ProgramKey& key,
                                                   const std::vector<std::string>& revoked_key_ids);

}  // namespace updater
