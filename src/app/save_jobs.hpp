#pragma once
// The count of save jobs in flight: every job that writes case data, media or an export raises
// it when it is started and lowers it when it ends, on every path. Closing the main window and
// starting a recording wait while it is above 0, so that no save is cut off halfway.

#include <atomic>
#include <cstdint>

namespace app {

[[nodiscard]] std::atomic<uint32_t>& save_jobs_in_flight();

// Holds one count for its lifetime; move it into the job's worker so that the count drops when
// the worker ends, whatever its outcome.
class SaveJobCount {
public:
    SaveJobCount() { save_jobs_in_flight().fetch_add(1); }
    ~SaveJobCount() {
        if (held_) save_jobs_in_flight().fetch_sub(1);
    }
    SaveJobCount(SaveJobCount&& o) noexcept : held_(o.held_) { o.held_ = false; }
    SaveJobCount& operator=(SaveJobCount&&) = delete;
    SaveJobCount(const SaveJobCount&) = delete;
    SaveJobCount& operator=(const SaveJobCount&) = delete;

private:
    bool held_ = true;
};

}  // namespace app
