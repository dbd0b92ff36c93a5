#pragma once
// The App's group for what the download host brought at start: the announcement picked by the
// feed worker and the outcome of the update check, each arriving once through its channel.

#include <optional>

#include "announcements/announcement.hpp"
#include "updater/manifest.hpp"
#include "updater/update_check.hpp"
#include "util/channel.hpp"

namespace app {

struct FeedState {
    // Present until the feed worker's one message arrived or the worker ended without one.
    std::optional<util::Receiver<std::optional<announcements::Announcement>>> announcement_receiver;
    // The announcement on screen until the user answers it; at most one per run.
    std::optional<announcements::Announcement> announcement;
    // The update check's channel, and the last outcome it delivered.
    std::optional<util::Receiver<std::optional<updater::AvailableUpdate>>> update_receiver;
    std::optional<updater::AvailableUpdate> available_update;
    // The manual check started from the About dialog, until its one message arrived.
    std::optional<util::Receiver<updater::UpdateCheckResult>> update_recheck_receiver;
};

// Starts the threads "announcements-boot" and "updater-boot" and keeps their receivers. A
// thread that cannot start leaves its receiver closed: nothing arrives in this run.
void start_feed_checks(FeedState& state);

}  // namespace app
