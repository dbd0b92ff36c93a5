#include "cases/sync/media_hold.hpp"

#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "cases/config_folder.hpp"
#include "cases/sync/outbox_files.hpp"
#include "util/background_job.hpp"
#include "util/logging.hpp"

namespace cases::sync {
namespace {

// Never destroyed: a detached drain thread may ask while the process exits.
util::ProcessHolds& held_here() {
    static auto* ids = new util::ProcessHolds;
    return *ids;
}

// The cases a thread waits for, by the name of their hold; never destroyed, as the threads are
// detached.
struct Waits {
    std::mutex mutex;
    std::set<std::string> names;
};
Waits& waits() {
    static auto* w = new Waits;
    return *w;
}

std::optional<std::filesystem::path> holds_folder() {
    auto config = config_folder();
    if (!config) return std::nullopt;
    return *config / kCaseMediaHoldsDir;
}

}  // namespace

CaseMediaHoldAllWindows::CaseMediaHoldAllWindows(std::string case_client_uuid) {
    const std::string name = record_file_id(case_client_uuid);
    here_ = util::ProcessHold(held_here(), {std::move(case_client_uuid)});
    const auto folder = holds_folder();
    if (!folder || name.empty()) return;
    auto taken = util::CrossProcessHold::take(*folder, name);
    if (!taken) {
        util::logger("cases::sync")
            .warn("media hold: other windows may send the media of the case early: {}", taken.error());
        return;
    }
    everywhere_ = std::move(*taken);
}

void CaseMediaHoldAllWindows::release() {
    here_.release();
    everywhere_.release();
}

bool case_media_held_in_any_window(std::string_view case_client_uuid) {
    if (held_here().contains(case_client_uuid)) return true;
    const auto folder = holds_folder();
    const std::string name = record_file_id(case_client_uuid);
    return folder && !name.empty() && util::cross_process_hold_taken(*folder, name);
}

void after_media_hold(const std::string& case_client_uuid, std::function<void()> run) {
    if (held_here().contains(case_client_uuid)) return;
    const auto folder = holds_folder();
    const std::string name = record_file_id(case_client_uuid);
    if (!folder || name.empty()) return;
    Waits& w = waits();
    {
        std::lock_guard lock(w.mutex);
        if (!w.names.insert(name).second) return;
    }
    std::thread t = util::spawn_named("cases-hold-wait", [folder = *folder, name, case_client_uuid, run = std::move(run)] {
        const auto waited = util::wait_until_unheld(folder, name);
        {
            std::lock_guard lock(waits().mutex);
            waits().names.erase(name);
        }
        if (!waited) {
            // Without the lock the end of the hold cannot be told; the media wait for the next
            // pass something else starts.
            util::logger("cases::sync").warn("media hold: {}", waited.error());
            return;
        }
        // A save of this process that took the case since runs the drains when it lets go.
        if (held_here().contains(case_client_uuid)) return;
        run();
    });
    if (t.joinable()) {
        t.detach();
        return;
    }
    std::lock_guard lock(w.mutex);
    w.names.erase(name);
}

}  // namespace cases::sync
