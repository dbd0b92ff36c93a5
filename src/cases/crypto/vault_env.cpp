/*
 * Gathers the inputs of the vault's key wrapping from the running system. system_vault_env drives
 * the rest: it starts from the built-in keying value, lets the environment variable replace it
 * through parse_fallback_ikm, and adds a salt hashed from the machine id and user id. A malformed
 * variable ends the call with an error before the salt is computed.
 */
#include "cases/crypto/vault_env.hpp"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <string>

#include <sodium.h>

#include "cases/config_folder.hpp"
#include "cases/crypto/sodium.hpp"

namespace cases::crypto {
namespace {

// The built-in input keying value of the fallback wrap key. It is not a secret (it ships in
// the program); the fallback only binds an unprotected key file to this machine and user.
constexpr std::array<uint8_t, 32> kDefaultFallbackIkm = {
    0xa7, 0x19, 0x5b, 0xaa, 0x49, 0x38, 0xfb, 0x15, 0x3b, 0xa4, 0x3f, 0xaf, 0x96, 0x44, 0x8a, 0x31,
    0xb5, 0xb9, 0x2c, 0xe8, 0x6b, 0x4c, 0x04, 0x49, 0x14, 0xb6, 0x04, 0xfd, 0x16, 0x5c, 0x20, 0x2c,
};

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A file that cannot be opened gives the same empty string as a blank first line, which sends
// machine_salt to its second path.
std::string first_line_of(const char* path) {
    std::ifstream in(path);
    std::string line;
    if (in) std::getline(in, line);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t')) line.pop_back();
    return line;
}

}  // namespace

SecretKey default_fallback_ikm() { return SecretKey(ByteView(kDefaultFallbackIkm)); }

util::Result<SecretKey> parse_fallback_ikm(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    // Checked before the loop, so both digit reads of each pair stay in range.
    if (text.size() != 2 * kKeyBytes) return util::fail("expected {} hexadecimal digits, found {} characters", 2 * kKeyBytes, text.size());
    SecretKey key;
    for (size_t i = 0; i < kKeyBytes; ++i) {
        int hi = hex_value(text[2 * i]);
        int lo = hex_value(text[2 * i + 1]);
        // Positions count from 0 in the trimmed text: "0g" at the start reports 1.
        if (hi < 0 || lo < 0) return util::fail("not a hexadecimal digit at position {}", hi < 0 ? 2 * i : 2 * i + 1);
        key.data()[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return key;
}

Bytes machine_salt() {
    ensure_sodium();
    std::string id = first_line_of("/etc/machine-id");
    if (id.empty()) id = first_line_of("/var/lib/dbus/machine-id");
    std::string input = "quorvalen-machine";
    // The zero bytes keep the fields apart: without them, id "a1" with user 0 and id "a" with user
    // 10 would both end in "a10" and share a salt.
    input.push_back('\0');
    input += id;
    input.push_back('\0');
    input += std::to_string(static_cast<unsigned long>(::getuid()));
    Bytes out(crypto_hash_sha256_BYTES);
    crypto_hash_sha256(out.data(), reinterpret_cast<const unsigned char*>(input.data()), input.size());
    return out;
}

util::Result<VaultEnv> system_vault_env() {
    VaultEnv env;
    env.config_dir = config_folder();
    env.protector = platform::secret_service_protector();
    env.fallback_ikm = default_fallback_ikm();
    // A variable set to empty text still counts as set and fails the length check.
    if (const char* v = std::getenv(kFallbackIkmVariable); v != nullptr) {
        // The value itself is never put into the error text.
        env.fallback_ikm = QRV_TRY_CTX(parse_fallback_ikm(v), kFallbackIkmVariable);
    }
    env.machine_salt = machine_salt();
    return env;
}

}  // namespace cases::crypto
