#pragma once
// The key file `cases-datakey`: its two forms (0x02 protected for the user, 0x01 the bare key
// envelope), reading it apart from its absence, writing it atomically, and the existence test
// that tells whether a lost key orphaned case data.

#include <filesystem>
#include <optional>
#include <string_view>

#include "cases/crypto/bytes.hpp"
#include "cases/crypto/vault_env.hpp"
#include "platform/key_protection.hpp"
#include "util/result.hpp"

namespace cases::crypto {

inline constexpr std::string_view kKeyFileName = "cases-datakey";
inline constexpr uint8_t kKeyFileProtected = 0x02;
// The largest key file read; anything longer is not ours and counts as undecodable content.
inline constexpr size_t kKeyFileMaxBytes = 64 * 1024;

// 0x02 followed by the protector's output, or the envelope unchanged (its first byte is 0x01)
// when there is no protector or protection fails.
[[nodiscard]] Bytes protector_wrap(platform::KeyProtector* protector, Bytes envelope);

enum class UnwrapStatus : uint8_t { Ok, Undecodable, Unavailable };

struct Unwrapped {
    UnwrapStatus status = UnwrapStatus::Undecodable;
    SecretBytes envelope;  // with Ok
};

// The envelope inside a key file's content. Undecodable: empty, unknown first byte, a lone 0x02,
// or protected bytes that do not open for this user. Unavailable: the protection facility could
// not be asked (no Secret Service, locked keyring, no protector); the file must then stay as it is.
[[nodiscard]] Unwrapped protector_unwrap(platform::KeyProtector* protector, ByteView content);

// Whether the configuration folder holds case data (see the .cpp for the rules).
[[nodiscard]] bool has_case_data(const std::filesystem::path& config_dir);

// Wraps and writes the key through util::write_file_atomic: temporary file
// "<key file>.<pid>.<counter>.tmp" (0600, fsync), renamed over the key file, removed when the
// write fails.
[[nodiscard]] util::Status store_data_key(const VaultEnv& env, const std::filesystem::path& config_dir,
                                          const std::filesystem::path& key_file, const SecretKey& key);

// A new random key, stored; nothing when storing fails.
[[nodiscard]] std::optional<SecretKey> create_data_key(const VaultEnv& env, const std::filesystem::path& config_dir,
                                                       const std::filesystem::path& key_file);

enum class ReadStatus : uint8_t { Ok, Missing, Unreadable };

struct KeyFileContent {
    ReadStatus status = ReadStatus::Unreadable;
    Bytes bytes;  // with Ok; at most kKeyFileMaxBytes + 1
};

[[nodiscard]] KeyFileContent read_key_file(const std::filesystem::path& key_file);

}  // namespace cases::crypto
