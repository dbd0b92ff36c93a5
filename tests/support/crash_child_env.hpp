#pragma once
// What the kill-and-restart tests share between the parent and the child processes they kill:
// the data key handed over as hex in an environment variable, and the cloud environment a child
// installs with that key (sealing, unsealing and the mirror in the configuration folder).

#include <fmt/format.h>

#include <optional>
#include <string>
#include <string_view>

#include "cases/cloud_env.hpp"
#include "cases/config_folder.hpp"
#include "cases/crypto/seal.hpp"
#include "cases/mirror/open.hpp"
#include "util/atomic_file.hpp"

namespace test_support {

inline std::string key_hex(const cases::crypto::SecretKey& k) {
    std::string out;
    for (uint8_t b : k.view()) out += fmt::format("{:02x}", b);
    return out;
}

inline cases::crypto::SecretKey key_from_hex(std::string_view h) {
    cases::crypto::Bytes b;
    for (size_t i = 0; i + 1 < h.size(); i += 2) {
        b.push_back(static_cast<uint8_t>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
    }
    return cases::crypto::SecretKey(b);
}

// The system's cloud environment with sealing and the mirror under `key`.
inline cases::CloudEnv keyed_cloud_env(const cases::crypto::SecretKey& key) {
    namespace crypto = cases::crypto;
    cases::CloudEnv env = cases::CloudEnv::system();
    env.seal = [key](crypto::ByteView b) { return std::optional<crypto::Bytes>(crypto::seal_with(key, b)); };
    env.unseal = [key](crypto::ByteView b) { return crypto::unseal_with(key, b); };
    env.media_key = [key] { return std::optional<crypto::SecretKey>(key); };
    env.open_mirror = [key]() -> std::optional<cases::mirror::MirrorConnection> {
        static cases::mirror::MirrorOpenGuard guard;
        crypto::CaseDataKey k;
        k.state = crypto::DataKeyState::Loaded;
        k.key = key;
        auto dir = cases::config_folder();
        if (!dir || !util::create_private_dir(*dir)) return std::nullopt;
        return cases::mirror::open_mirror_in(*dir, k, guard);
    };
    return env;
}

}  // namespace test_support
