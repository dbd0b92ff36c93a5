#pragma once
// The update check run at every start of the GUI and by the About dialog's "check now": one
// request for the signed manifest, then signature, expiry, version order and the user's
// dismissal decide between nothing, an optional update and a mandatory one. The only lasting
// effect is the time of the last check.
//
// A check has three outcomes: an update, none (a trusted manifest offers nothing newer to this
// user, or the host has no manifest published), or a failure (no download host, the host
// unreachable or answering another error, a manifest that does not verify or has expired). The start-up check takes a failure as "nothing",
// silently; the About dialog tells "you have the latest version" only when a check said so.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "announcements/publisher_keys.hpp"
#include "updater/manifest.hpp"
#include "util/channel.hpp"
#include "util/result.hpp"
#include "util/rfc3339.hpp"

namespace updater {

inline constexpr std::string_view kManifestPath = "/app/manifest.json";
inline constexpr size_t kMaxManifestBytes = 1 << 20;

// What the check takes from the process; tests install their own host, keys, clock, version.
struct UpdateEnv {
    std::function<std::optional<std::string>()> download_base;
    announcements::DocumentKeys keys;
    std::function<util::UtcDateTime()> now;
    std::string running_version;
    std::chrono::milliseconds timeout{15'000};  // the whole request

    [[nodiscard]] static UpdateEnv system();
};

// The update found, none (std::nullopt), or why the check could not tell.
using UpdateCheckResult = util::Result<std::optional<AvailableUpdate>>;

[[nodiscard]] UpdateCheckResult run_update_check(const UpdateEnv& env);
[[nodiscard]] UpdateCheckResult run_update_check();

// The start-up form: a failed check is no update.
[[nodiscard]] std::optional<AvailableUpdate> check_for_update(const UpdateEnv& env);
[[nodiscard]] std::optional<AvailableUpdate> check_for_update();

// The body of the thread "updater-boot": one check, its result sent on `tx`.
void update_check_job(const util::Sender<std::optional<AvailableUpdate>>& tx);

}  // namespace updater
