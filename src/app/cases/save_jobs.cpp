/*
 * Keeps one atomic count for the process, created on first use.
 */
#include "app/cases/save_jobs.hpp"

namespace app {

std::atomic<uint32_t>& save_jobs_in_flight() {
    static std::atomic<uint32_t> count{0};
    return count;
}

}  // namespace app
