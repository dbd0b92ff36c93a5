#pragma once
// The hold on a wipe's taking of cases, in every window: a mutex of this process and a lock
// (flock) on "cases-wipe-takes.lock" in the configuration folder (outbox_files.hpp lock_of_file).
// A wipe takes a case from the cloud's side without waiting for the case's media: it marks the
// cached ones local-only and forgets the case in the delivered-cases map, and the media drain
// files a finished upload as a copy of the cloud's only while its case still has the cloud copy
// it went to (media_drain.hpp). The two never meet halfway: the wipe holds this while it takes a
// batch of cases and while it puts back those it could not switch, the take-back of a declined
// wipe while it puts its cases back, and the media drain while it decides on one upload and
// moves the item into the cache. No request goes out under it, so a filing waits for a few file
// writes at most.

#include <mutex>

#include "cases/sync/outbox_files.hpp"

namespace cases::sync {

inline constexpr const char* kWipeTakesLock = "cases-wipe-takes.lock";

// Held until the result goes. Without a configuration folder, the mutex alone.
[[nodiscard]] std::unique_lock<FolderLock> hold_wipe_takes();

}  // namespace cases::sync
