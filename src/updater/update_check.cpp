/*
 * Fetches the manifest, verifies it and weighs it against the running version and the user's
 * settings. Everything from outside comes through UpdateEnv except the settings, which are read
 * and written in the process-wide store. An empty optional means a check that found nothing to
 * offer, an error means the check could not tell; check_for_update folds the two into one.
 */
#include "updater/update_check.hpp"

#include "announcements/download_host.hpp"
#include "platform/http_client.hpp"
#include "settings/settings_file.hpp"
#include "settings/store.hpp"
#include "updater/version_rules.hpp"
#include "util/app_version.hpp"

namespace updater {

// Keys and version are fixed when the environment is built, while the host and the clock are
// functions asked during the check.
UpdateEnv UpdateEnv::system() {
    UpdateEnv env;
    env.download_base = announcements::download_base;
    env.keys = announcements::manifest_keys();
    env.now = [] { return util::UtcDateTime::from_time_point(std::chrono::system_clock::now()); };
    env.running_version = std::string(util::kAppVersion);
    return env;
}

UpdateCheckResult run_update_check(const UpdateEnv& env) {
    const auto base = env.download_base();
    if (!base) return util::fail("no download host");

    platform::http::Request req;
    req.url = *base + std::string(kManifestPath);
    req.headers.push_back({"User-Agent", util::user_agent()});
    req.timeout = env.timeout;
    req.max_reply_bytes = kMaxManifestBytes;
    auto res = platform::http::perform(req);
    if (!res) return util::fail("manifest request: {}", res.error());
    // The host answered: it has no manifest published, so no newer version to offer.
    if (res->status == 404) return std::nullopt;
    if (res->status >= 400) return util::fail("manifest request: status {}", res->status);
    if (res->body_error) return util::fail("manifest body: {}", *res->body_error);

    // A body arrived: the check counts as done before anything is verified.
    const util::UtcDateTime received = env.now();
    // A failed request, an error status or a broken body returns earlier and leaves the old time
    // in place, as does a 404.
    settings::update([&](settings::Settings& s) { s.last_update_check = received; });
    settings::save_settings();

    auto manifest = parse_signed_manifest(res->body, env.keys);
    if (!manifest) return util::fail("manifest: not signed by a manifest key, or not a manifest");
    // The manifest reader accepts a missing expiry; this check does not, so a signed manifest
    // cannot be offered without end.
    if (!manifest->expires_at) return util::fail("manifest: no expiry");
    // The moment of expiry itself already counts as expired.
    if (!(env.now() < *manifest->expires_at)) return util::fail("manifest: expired");

    // A running version that does not parse becomes a default Version instead of failing the
    // check.
    const util::semver::Version running = util::semver::parse(env.running_version).value_or(util::semver::Version{});
    const bool beta = settings::read([](const settings::Settings& s) { return s.beta_updates; });
    if (!is_newer_version(manifest->version, running, beta)) return std::nullopt;

    // Either source is enough, so the result can be mandatory while manifest.mandatory is false.
    // Read the flag of AvailableUpdate, not the manifest's.
    const bool mandatory = manifest->mandatory || is_below_min_supported(manifest->min_supported, running);
    if (!mandatory) {
        // A dismissal holds for one exact version text: with 1.4.0 dismissed, 1.4.1 is offered
        // again. A mandatory update ignores it.
        const auto dismissed = settings::read([](const settings::Settings& s) { return s.dismissed_update_version; });
        if (dismissed && *dismissed == manifest->version) return std::nullopt;
    }
    return AvailableUpdate{std::move(*manifest), mandatory};
}

UpdateCheckResult run_update_check() { return run_update_check(UpdateEnv::system()); }

std::optional<AvailableUpdate> check_for_update(const UpdateEnv& env) {
    return run_update_check(env).value_or(std::nullopt);
}

std::optional<AvailableUpdate> check_for_update() { return check_for_update(UpdateEnv::system()); }

// Nothing found is sent too, as an empty optional, so the receiver can tell a finished check from
// one still running.
void update_check_job(const util::Sender<std::optional<AvailableUpdate>>& tx) { (void)tx.send(check_for_update()); }

}  // namespace updater
