#pragma once
// What the case vault works with: where the key file lives, how it is protected for the user,
// and the inputs of the two wrap keys. The process builds one from the system on first use
// of the data key; tests build their own.

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "cases/crypto/bytes.hpp"
#include "platform/key_protection.hpp"
#include "util/result.hpp"

namespace cases::crypto {

// Names the vault and its version; the info input of both wrap-key derivations (24 bytes).
inline constexpr std::string_view kContextLabel = "quorvalen-case-vault-v01";
static_assert(kContextLabel.size() == 24);

// The environment variable that overrides the input keying value of the fallback wrap key:
// 64 hexadecimal digits. Unset, the built-in value below applies, so existing key files keep
// opening; a malformed value makes the vault unavailable rather than silently using another key.
inline constexpr const char* kFallbackIkmVariable = "QUORVALEN_VAULT_FALLBACK_IKM";

struct VaultEnv {
    // The configuration folder; none means there is no local case storage.
    std::optional<std::filesystem::path> config_dir;
    // Protection bound to the user; null writes the unprotected form.
    std::shared_ptr<platform::KeyProtector> protector;
    // The installation secret; absent in this program so far (the fallback wrap key applies).
    std::optional<SecretKey> installation_secret;
    // Input keying value of the fallback wrap key.
    SecretKey fallback_ikm;
    // Salt of the fallback wrap key, made from identifiers of this machine and user.
    Bytes machine_salt;
};

// The built-in fallback input keying value.
[[nodiscard]] SecretKey default_fallback_ikm();

// Parses the setting's text (64 hex digits, either case, surrounding blanks ignored).
[[nodiscard]] util::Result<SecretKey> parse_fallback_ikm(std::string_view text);

// SHA-256 over the machine id (/etc/machine-id, else /var/lib/dbus/machine-id, else empty) and
// the numeric user id: stable across runs of the same user on the same machine.
[[nodiscard]] Bytes machine_salt();

// The environment of this process: configuration folder, Secret Service protection, fallback
// input from the setting. Fails only when the setting is malformed.
[[nodiscard]] util::Result<VaultEnv> system_vault_env();

}  // namespace cases::crypto
