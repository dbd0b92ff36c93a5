#pragma once
// The process-wide data key of the case vault. Loaded (or created) once, on the first call of
// data_key(), and never changed afterwards; every thread reads it without a lock.

#include <cstdint>

#include "cases/crypto/bytes.hpp"
#include "cases/crypto/vault_env.hpp"

namespace cases::crypto {

enum class DataKeyState : uint8_t { Loaded = 0, Created = 1, Unavailable = 2 };

struct CaseDataKey {
    DataKeyState state = DataKeyState::Unavailable;
    // Only with Created: the configuration folder already held case data (the key was lost).
    bool existing_data_found = false;
    SecretKey key;  // meaningless when Unavailable
};

// Loads the key described by `env` (key file, protection, wrap keys), creating a new one when
// the file is missing or its content cannot be opened. Never touches the file when it cannot be
// read or the user's protection is unavailable: that gives Unavailable.
[[nodiscard]] CaseDataKey load_data_key(const VaultEnv& env);

// The process-wide record; the first call loads it with the system environment (or the one
// given to configure_data_key), concurrent first callers wait for that load.
[[nodiscard]] const CaseDataKey& data_key();

// Sets the environment of the process-wide load. Only effective before the first data_key()
// call; returns false afterwards. Lets tests and tools point the vault at their own folder.
bool configure_data_key(VaultEnv env);

}  // namespace cases::crypto
