#pragma once
// The count of save jobs in flight: every job that writes the user's files (case data, media, an
// export, a saved screen picture) raises it before it starts and lowers it when it ends, on
// every path; so does a screen action that waits for its frames before it copies the canvas and
// saves the copy. Closing the main window and starting a recording wait while it is above 0, so
// that no save is cut off halfway or never made.

#include <atomic>
#include <cstdint>
#include <utility>

#include "cases/sync/sync_counts.hpp"

namespace app {

[[nodiscard]] std::atomic<uint32_t>& save_jobs_in_flight();

// Holds one count for its lifetime; move it into the job's worker (or the waiting action's
// state) so that the count drops when the work ends, whatever its outcome.
class SaveJobCount {
public:
    SaveJobCount() { save_jobs_in_flight().fetch_add(1); }
    ~SaveJobCount() {
        if (held_) save_jobs_in_flight().fetch_sub(1);
    }
    SaveJobCount(SaveJobCount&& o) noexcept : held_(o.held_) { o.held_ = false; }
    SaveJobCount& operator=(SaveJobCount&& o) noexcept {
        if (this != &o) {
            if (held_) save_jobs_in_flight().fetch_sub(1);
            held_ = std::exchange(o.held_, false);
        }
        return *this;
    }
    SaveJobCount(const SaveJobCount&) = delete;
    SaveJobCount& operator=(const SaveJobCount&) = delete;

    // Drops the count now: the saving part of the work is done.
    void release() {
        if (std::exchange(held_, false)) save_jobs_in_flight().fetch_sub(1);
    }

private:
    bool held_ = true;
};

// Held by a save job while it runs on its worker: the media jobs running, which the toolbar's
// cloud indicator shows (cases::sync::SyncCounts::media_jobs_in_flight).
class MediaJobRunning {
public:
    MediaJobRunning() { cases::sync::sync_counts().media_jobs_in_flight.fetch_add(1); }
    ~MediaJobRunning() { cases::sync::sync_counts().media_jobs_in_flight.fetch_sub(1); }
    MediaJobRunning(const MediaJobRunning&) = delete;
    MediaJobRunning& operator=(const MediaJobRunning&) = delete;
};

}  // namespace app
