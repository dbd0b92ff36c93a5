#pragma once
// What the cloud client and the sync engine take from the process: the account, the sealing
// with the case data key, the mirror, and the time limits of the calls. The system values are
// used unless a test or a tool installs its own before the first call; the drains and calls
// read the current values at the start of each step.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "cases/api/account.hpp"
#include "cases/crypto/bytes.hpp"
#include "cases/mirror/connection.hpp"

namespace cases {

struct CloudEnv {
    std::function<std::optional<api::CloudAccount>()> account;
    // Seal and open with the case data key; nothing when no key is loaded (or, for unseal, the
    // blob does not open).
    std::function<std::optional<crypto::Bytes>(crypto::ByteView)> seal;
    std::function<std::optional<crypto::Bytes>(crypto::ByteView)> unseal;
    // The case data key itself, for media files sealed and opened a chunk at a time; nothing
    // when no key is loaded.
    std::function<std::optional<crypto::SecretKey>()> media_key;
    // A connection of the caller's own; nothing when the mirror cannot be opened.
    std::function<std::optional<mirror::MirrorConnection>()> open_mirror;
    // Overall limit of one call: the sync calls, the media API calls, a transfer to storage.
    std::chrono::milliseconds sync_timeout{15'000};
    std::chrono::milliseconds media_timeout{30'000};
    std::chrono::milliseconds transfer_timeout{300'000};

    // The process's own: system account store, process-wide data key, the mirror file.
    [[nodiscard]] static CloudEnv system();
};

// The values in force (the system ones until set_cloud_env).
[[nodiscard]] std::shared_ptr<const CloudEnv> cloud_env();
void set_cloud_env(CloudEnv env);

// Whether the case data key is loaded now: without it no sealed record or media item opens,
// whatever it holds, and one that does not open says nothing about it.
[[nodiscard]] bool data_key_loaded();

}  // namespace cases
