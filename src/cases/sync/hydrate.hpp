#pragma once
// Before the case storage becomes local-only with the cloud copy wiped, this machine must hold
// everything the cloud holds. The hydration worker flushes every outbox, then downloads every
// vehicle's diagnostics into the mirror and every media item into the media cache, reporting
// progress and stopping at the first failure or when the user cancels. Each case passes the gate
// of local_versions.hpp: one deleted here meanwhile is not brought back, a version here that
// the cloud may not have (an upload queued, held, in flight or without an answer) is kept, and
// the cloud's copy of a case that has no version here that opens is filed whatever signs stand.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "util/channel.hpp"

namespace cases::sync {

struct HydrateCancelled {
    friend bool operator==(const HydrateCancelled&, const HydrateCancelled&) = default;
};
// Work still waited in the outboxes after the flush; nothing was downloaded.
struct HydratePending {
    friend bool operator==(const HydratePending&, const HydratePending&) = default;
};
struct HydrateDone {
    uint32_t total = 0;  // cases plus media items handled
    friend bool operator==(const HydrateDone&, const HydrateDone&) = default;
};
struct HydrateProgress {
    uint32_t done = 0;
    uint32_t total = 0;  // grows while case details reveal more media
    friend bool operator==(const HydrateProgress&, const HydrateProgress&) = default;
};
// "<step>: <failure>", the step one of "vehicle list", "vehicle detail", "case detail",
// "case store", "media download", "media store".
struct HydrateFailed {
    std::string message;
    friend bool operator==(const HydrateFailed&, const HydrateFailed&) = default;
};
using HydrateReport = std::variant<HydrateCancelled, HydratePending, HydrateDone, HydrateProgress, HydrateFailed>;

// The body of "cases-wipe-hydrate". Exactly one final report (Cancelled, Pending, Done, Failed),
// Progress reports only before it; the final one is followed by a repaint request.
void hydrate_local_store(util::Sender<HydrateReport> reports, std::shared_ptr<std::atomic<bool>> cancel);

}  // namespace cases::sync
