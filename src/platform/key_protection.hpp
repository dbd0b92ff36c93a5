#pragma once
// Protection of a small secret (the case vault's key envelope) by a secret bound to the
// current user. The Linux backend keeps a random per-user secret in the Secret Service and
// wraps the bytes with it; tests inject a fake.
//
// The two failures are kept apart on purpose: `Unavailable` (no Secret Service on the bus,
// keyring locked, D-Bus error) says nothing about the protected bytes and must never make a
// caller throw them away; `Invalid` means the service answered and the bytes do not open
// under the user's secret (foreign, damaged, or the secret is gone).

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace platform {

enum class ProtectFailure : uint8_t { Unavailable, Invalid };

struct ProtectError {
    ProtectFailure kind = ProtectFailure::Unavailable;
    std::string message;
};

template <class T>
using ProtectResult = std::expected<T, ProtectError>;

class KeyProtector {
public:
    virtual ~KeyProtector() = default;
    // Wraps `plain`; the result is opaque and opens only through unprotect() for this user.
    [[nodiscard]] virtual ProtectResult<std::vector<uint8_t>> protect(std::span<const uint8_t> plain) = 0;
    // Opens what protect() made. The caller wipes the returned bytes after use.
    [[nodiscard]] virtual ProtectResult<std::vector<uint8_t>> unprotect(std::span<const uint8_t> blob) = 0;
};

// The Secret Service backend (libsecret). It never prompts: a locked keyring is Unavailable.
[[nodiscard]] std::shared_ptr<KeyProtector> secret_service_protector();

}  // namespace platform
