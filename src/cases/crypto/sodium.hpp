#pragma once
// libsodium start-up and the random generator of the vault.

#include <cstddef>

#include "cases/crypto/bytes.hpp"

namespace cases::crypto {

// Initialises libsodium once per process; a failure stops the process (no crypto, no vault).
void ensure_sodium();

// Fills `out` from the system's random generator (getrandom through libsodium). libsodium
// aborts the process when the generator fails, which is the behaviour the vault wants.
void random_bytes(void* out, size_t n);

}  // namespace cases::crypto
