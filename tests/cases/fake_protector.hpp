/*
 * Turns bytes into a tagged blob and back, all in memory. Both directions count the call before
 * anything else, so failed calls are counted too, and a failure stays in force until the test
 * resets it.
 */
#pragma once
// A key protector for tests: "protects" by prefixing a tag and xoring; reports whatever outcome
// the test sets.

#include <optional>

#include "platform/key_protection.hpp"

namespace cases_test {

class FakeProtector final : public platform::KeyProtector {
public:
    std::optional<platform::ProtectFailure> protect_fails;
    std::optional<platform::ProtectFailure> unprotect_fails;
    int protect_calls = 0;
    int unprotect_calls = 0;

    platform::ProtectResult<std::vector<uint8_t>> protect(std::span<const uint8_t> plain) override {
        ++protect_calls;
        if (protect_fails) return std::unexpected(platform::ProtectError{*protect_fails, "fake protect failure"});
        std::vector<uint8_t> out{'F', 'K'};
        // The same xor undoes itself: 0x01 becomes 0x5b here and 0x01 again in unprotect.
        for (uint8_t b : plain) out.push_back(b ^ 0x5a);
        return out;
    }

    platform::ProtectResult<std::vector<uint8_t>> unprotect(std::span<const uint8_t> blob) override {
        ++unprotect_calls;
        if (unprotect_fails) return std::unexpected(platform::ProtectError{*unprotect_fails, "fake unprotect failure"});
        // A blob of the tag alone passes and opens to an empty result.
        if (blob.size() < 2 || blob[0] != 'F' || blob[1] != 'K')
            return std::unexpected(platform::ProtectError{platform::ProtectFailure::Invalid, "not ours"});
        std::vector<uint8_t> out;
        for (size_t i = 2; i < blob.size(); ++i) out.push_back(blob[i] ^ 0x5a);
        return out;
    }
};

}  // namespace cases_test
