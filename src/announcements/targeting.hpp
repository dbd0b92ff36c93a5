#pragma once
// Which announcement this user sees at this start: the audience filter, the choice of texts
// by language and the pick among the announcements that qualify.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "announcements/announcement.hpp"
#include "util/rfc3339.hpp"
#include "util/semver.hpp"

namespace announcements {

// The audience value of this program in a `license` filter.
inline constexpr std::string_view kAudience = "full";

struct TargetContext {
    util::semver::Version running_version;
    util::UtcDateTime now;
    std::string locale;  // the interface language, as the `locale` setting holds it
    std::string audience{kAudience};
};

// The client app identifier of this program in an `app` filter (a build constant).
[[nodiscard]] std::string_view client_app_id();

// The running version (util::kAppVersion), the time given and the settings' language.
[[nodiscard]] TargetContext target_context(util::UtcDateTime now, std::string locale);

// The copy for `language`, else "en", else "pt_BR", else the first entry; nothing when empty.
[[nodiscard]] std::optional<LocalizedCopy> pick_copy(const std::map<std::string, LocalizedCopy>& i18n,
                                                     std::string_view language);

[[nodiscard]] bool targets_match(const Announcement& a, const TargetContext& ctx);

// The announcement to show among `feed`, judged against the current settings (language, seen
// and acted lists) at `now`: the highest priority among those that qualify, the later one in
// the feed on a tie.
[[nodiscard]] std::optional<Announcement> select(const std::vector<Announcement>& feed, util::UtcDateTime now);

}  // namespace announcements
