#pragma once
// When an offered version counts as an update, and when the running version is too old to
// keep running. Versions are ordered by util::semver.

#include <optional>
#include <string>
#include <string_view>

#include "util/semver.hpp"

namespace updater {

// True when `candidate` parses and is greater than `running`, and is a release, or the
// running version is itself a pre-release, or `beta_updates` lets a release build see
// pre-releases.
[[nodiscard]] bool is_newer_version(std::string_view candidate, const util::semver::Version& running, bool beta_updates);

// True when `min_supported` is present, parses, and `running` is lower than it.
[[nodiscard]] bool is_below_min_supported(const std::optional<std::string>& min_supported,
                                          const util::semver::Version& running);

}  // namespace updater
