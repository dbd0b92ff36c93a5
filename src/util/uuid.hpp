#pragma once
// Random version-4 UUIDs, the client ids of records created here.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace util {

// A new random UUID in its 36-character lower-case 8-4-4-4-12 form, for example
// "3f2b8c1e-9d4a-4c6b-a1f0-5e7d2c9b8a13". The 16 bytes come from the operating system's
// cryptographically secure source; if that source cannot be initialised the process ends,
// since there is no weaker source to fall back on. Safe on any thread.
[[nodiscard]] std::string new_uuid_v4();

// The text of a version-4 UUID made from 16 given bytes: the high nibble of byte 6 becomes
// 0100 (version 4), the high two bits of byte 8 become 10 (the RFC 4122 variant), the other
// bits are kept.
[[nodiscard]] std::string uuid_v4_from_bytes(std::array<uint8_t, 16> bytes);

// Whether `text` has the 36-character 8-4-4-4-12 form of hexadecimal digits (either case) and
// hyphens; the version and variant bits are not looked at.
[[nodiscard]] bool is_uuid(std::string_view text);

}  // namespace util
