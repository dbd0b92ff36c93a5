#include "cases/sync/outbox_scan.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cases/cloud_env.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/delete_drain.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/drain_gate.hpp"
#include "cases/sync/outbox_owner.hpp"
#include "cases/sync/media_side.hpp"
#include "cases/sync/outbox_files.hpp"
#include "cases/sync/problem_cases.hpp"
#include "cases/sync/problem_ops.hpp"
#include "cases/sync/restore_queue.hpp"
#include "cases/sync/sync_counts.hpp"
#include "cases/sync/vehicle_ops.hpp"
#include "settings/storage_mode.hpp"
#include "util/background_job.hpp"
#include "util/repaint.hpp"

namespace cases::sync {
namespace {

DrainGate g_scan_gate{false};  // counts only: runs in every window
std::atomic<uint32_t> g_scans_outstanding{0};

// The slow pace of the follow, as a multiple of its longest interval.
constexpr int kSlowFollowFactor = 4;

std::vector<std::chrono::milliseconds> default_follow_steps() {
    using namespace std::chrono_literals;
    return {1s, 2s, 4s, 8s, 15s, 30s};
}

// The follow thread's state; never destroyed: the thread is detached.
struct FollowState {
    std::mutex mutex;
    std::condition_variable woken;
    std::vector<std::chrono::milliseconds> steps = default_follow_steps();  // never empty
    bool running = false;
    bool again = false;
};

FollowState& follow_state() {
    static auto* f = new FollowState;
    return *f;
}

void scan_pass() {
    GatePass pass(g_scan_gate, "cases-outbox-scan", scan_pass);
    if (pass.owned()) publish_pending_changes();
}

}  // namespace

uint32_t scan_outboxes() {
    std::set<std::string> cases;
    if (auto dir = case_outbox_dir()) {
        if (auto entries = read_case_outbox(*dir)) {
            for (const CaseOutboxEntry& e : *entries) cases.insert(e.payload.client_uuid);
        }
    }
    for (std::string& id : cases_marked_to_queue()) cases.insert(std::move(id));
    if (auto dir = delete_outbox_dir()) {
        if (auto entries = load_tombstones(*dir)) {
            for (const TombstoneEntry& e : *entries) {
                if (const auto* m = std::get_if<MediaTombstone>(&e.tombstone.v)) cases.insert(m->case_client_uuid);
                else if (const auto* c = std::get_if<CaseTombstone>(&e.tombstone.v)) cases.insert(c->case_client_uuid);
                else if (const auto* r = std::get_if<CaseRemoteOnlyTombstone>(&e.tombstone.v)) {
                    cases.insert(r->case_client_uuid);
                }
            }
        }
    }
    // The cases with media waiting, without a copy of them: after a large restore they are many.
    const auto with_media = media_side()->cases_with_media();
    size_t media_only = with_media ? with_media->size() : 0;
    for (const std::string& id : cases) media_only -= with_media && with_media->contains(id) ? 1 : 0;
    const uint32_t vehicle_deletes = pending_vehicle_delete_count();
    // An edit of a problem the server has not named yet waits too, for a case of the problem to
    // reach the cloud, while one still can: in either storage mode, as a case queued before a
    // switch to local-only storage still goes. When the mirror cannot be read, such an edit counts.
    std::set<std::string> problems;
    std::set<std::string> unnamed;
    for (const ProblemOp& op : pending_problem_ops()) {
        const std::string& id = op.problem_external_id();
        if (!waits_for_server_id(id)) problems.insert(id);
        else unnamed.insert(id);
    }
    if (!unnamed.empty()) {
        const auto stand = local_problem_cases(unnamed);
        for (const std::string& id : unnamed) {
            if (!stand || stand->at(id).can_reach_cloud()) problems.insert(id);
        }
    }
    uint32_t vehicle_edits = 0;
    if (auto dir = vehicle_outbox_dir()) {
        if (auto entries = read_vehicle_outbox(*dir)) vehicle_edits = static_cast<uint32_t>(entries->size());
    }
    return vehicle_deletes + static_cast<uint32_t>(cases.size() + media_only) + static_cast<uint32_t>(problems.size()) +
           vehicle_edits;
}

uint32_t publish_pending_changes() {
    SyncCounts& counts = sync_counts();
    const uint32_t pending = scan_outboxes();
    bool changed = counts.pending_changes.exchange(pending) != pending;
    const bool cloud = settings::case_storage_mode_now() == settings::CaseStorageMode::CloudSync;
    const auto env = cloud_env();
    const bool no_account = cloud && !(env->account && env->account());
    changed |= counts.no_account.exchange(no_account) != no_account;
    uint32_t rejected = 0;
    if (auto dir = vehicle_outbox_dir()) rejected += count_rejected(*dir);
    if (auto dir = problem_outbox_dir()) rejected += count_rejected(*dir);
    rejected += rejected_delete_count();
    changed |= counts.rejected_edits.exchange(rejected) != rejected;
    // The toolbar reads these each frame, but an idle frame loop draws no frame until woken: a
    // count that changed after the last frame would show the old value until the next input.
    if (changed) util::request_repaint();
    return pending;
}

void start_outbox_scan() {
    // A scan already running takes the request as its one rerun; the new thread then ends at once.
    g_scans_outstanding.fetch_add(1);
    std::thread t = util::spawn_named("cases-outbox-scan", [] {
        scan_pass();
        g_scans_outstanding.fetch_sub(1);
    });
    if (t.joinable()) t.detach();
    else g_scans_outstanding.fetch_sub(1);
}

void follow_outbox_owner() {
    // The window that drains removes what it sent from the shared outboxes; nothing tells this
    // window, whose count would otherwise keep what it queued until its next change.
    FollowState* f = &follow_state();
    std::lock_guard lock(f->mutex);
    f->again = true;
    if (f->running) {
        f->woken.notify_one();
        return;
    }
    std::thread t = util::spawn_named("cases-outbox-follow", [f] {
        std::unique_lock lock(f->mutex);
        size_t step = 0;
        std::optional<uint32_t> last;  // the count of this thread's previous scan
        bool quiet = false;            // past the intervals, the last two scans counted the same
        for (;;) {
            if (f->again) {
                f->again = false;
                step = 0;
                quiet = false;
            }
            const std::vector<std::chrono::milliseconds>& steps = f->steps;
            const auto wait = quiet ? steps.back() * kSlowFollowFactor : steps[std::min(step, steps.size() - 1)];
            if (f->woken.wait_for(lock, wait, [f] { return f->again; })) continue;
            ++step;
            // Done once nothing waits any more, or once this window drains itself (and counts
            // after each of its passes). The decision rests on this thread's own scan: the
            // published count may come from an older scan that ended later.
            if (owns_outboxes()) break;
            lock.unlock();
            const uint32_t left = publish_pending_changes();
            lock.lock();
            if (f->again) continue;
            if (left == 0) break;
            // A count that stayed the same over a whole longest interval: the other window sends
            // nothing now (it is offline, or busy with one long clip). It may send at any time,
            // and this window's count must then follow without a change of its own; a count that
            // does not change is only scanned at the slow pace meanwhile.
            quiet = step >= steps.size() && last == left;
            last = left;
        }
        f->running = false;
    });
    if (t.joinable()) {
        t.detach();
        f->running = true;
    }
}

void set_follow_steps_for_tests(std::vector<std::chrono::milliseconds> steps) {
    FollowState& f = follow_state();
    std::lock_guard lock(f.mutex);
    f.steps = steps.empty() ? default_follow_steps() : std::move(steps);
}

uint32_t outbox_scans_outstanding() { return g_scans_outstanding.load() + g_scan_gate.reruns_waiting.load(); }

}  // namespace cases::sync
