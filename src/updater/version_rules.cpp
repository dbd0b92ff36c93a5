/*
 * Both checks order versions by semver precedence and answer false for text that does not parse,
 * so a malformed manifest value neither offers an update nor blocks the running program.
 */
#include "updater/version_rules.hpp"

namespace updater {

bool is_newer_version(std::string_view candidate, const util::semver::Version& running, bool beta_updates) {
    const auto offered = util::semver::parse(candidate);
    if (!offered) return false;
    if (util::semver::compare(*offered, running) <= 0) return false;
    if (offered->pre.empty()) return true;
    // Running 4.0.0-beta.19 is offered 4.0.0-beta.20 even with beta_updates false.
    if (!running.pre.empty()) return true;
    return beta_updates;
}

bool is_below_min_supported(const std::optional<std::string>& min_supported, const util::semver::Version& running) {
    if (!min_supported) return false;
    const auto min = util::semver::parse(*min_supported);
    // A running version equal to the minimum is still supported.
    return min && util::semver::compare(running, *min) < 0;
}

}  // namespace updater
