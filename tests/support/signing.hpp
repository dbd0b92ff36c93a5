#pragma once
// Ed25519 key pairs made for one test, standing in for the publishers of the signed documents:
// the public half as the PEM block the program reads, and envelopes signed with the private
// half.
//
//   test_support::TestSigner feed_a;
//   const std::string env = feed_a.envelope(R"({"announcements":[]})");

#include <sodium.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/base64.hpp"
#include "util/json.hpp"

namespace test_support {

class TestSigner {
public:
    TestSigner() {
        if (sodium_init() < 0) std::abort();
        crypto_sign_keypair(public_key_.data(), secret_key_.data());
    }

    [[nodiscard]] const std::array<uint8_t, 32>& public_key() const { return public_key_; }

    // The SubjectPublicKeyInfo of the key as a PEM block with CRLF line ends.
    [[nodiscard]] std::string pem() const {
        static constexpr uint8_t kHeader[] = {0x30, 0x2a, 0x30, 0x05, 0x06, 0x03, 0x2b, 0x65, 0x70, 0x03, 0x21, 0x00};
        std::vector<uint8_t> spki(std::begin(kHeader), std::end(kHeader));
        spki.insert(spki.end(), public_key_.begin(), public_key_.end());
        return "-----BEGIN PUBLIC KEY-----\r\n" + util::base64::encode(spki) + "\r\n-----END PUBLIC KEY-----\r\n";
    }

    [[nodiscard]] std::vector<uint8_t> sign(std::string_view message) const {
        std::vector<uint8_t> sig(crypto_sign_BYTES);
        crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                             message.size(), secret_key_.data());
        return sig;
    }
    [[nodiscard]] std::string signature_b64(std::string_view message) const { return util::base64::encode(sign(message)); }

    // {"payload":"<payload as a JSON string>","signature":"<Base64>"}
    [[nodiscard]] std::string envelope(std::string_view payload) const {
        std::string out = "{\"payload\":";
        util::json::write_string(out, payload);
        out += ",\"signature\":";
        util::json::write_string(out, signature_b64(payload));
        out += "}";
        return out;
    }

private:
    std::array<uint8_t, 32> public_key_{};
    std::array<uint8_t, 64> secret_key_{};
};

}  // namespace test_support
