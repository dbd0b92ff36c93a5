#include "cases/sync/outbox_scan.hpp"

#include <atomic>
#include <set>
#include <string>

#include "cases/cloud_env.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/delete_drain.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/drain_gate.hpp"
#include "cases/sync/media_side.hpp"
#include "cases/sync/outbox_files.hpp"
#include "cases/sync/problem_ops.hpp"
#include "cases/sync/restore_queue.hpp"
#include "cases/sync/sync_counts.hpp"
#include "cases/sync/vehicle_ops.hpp"
#include "settings/store.hpp"
#include "util/background_job.hpp"

namespace cases::sync {
namespace {

DrainGate g_scan_gate{false};  // counts only: runs in every window
std::atomic<uint32_t> g_scans_outstanding{0};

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
    std::set<std::string> problems;
    for (const ProblemOp& op : pending_problem_ops()) problems.insert(op.problem_external_id());
    uint32_t vehicle_edits = 0;
    if (auto dir = vehicle_outbox_dir()) {
        if (auto entries = read_vehicle_outbox(*dir)) vehicle_edits = static_cast<uint32_t>(entries->size());
    }
    return vehicle_deletes + static_cast<uint32_t>(cases.size() + media_only) + static_cast<uint32_t>(problems.size()) +
           vehicle_edits;
}

void publish_pending_changes() {
    sync_counts().pending_changes.store(scan_outboxes());
    const bool cloud = settings::read(
        [](const settings::Settings& s) { return s.case_storage_mode == settings::CaseStorageMode::CloudSync; });
    const auto env = cloud_env();
    sync_counts().no_account.store(cloud && !(env->account && env->account()));
    uint32_t rejected = 0;
    if (auto dir = vehicle_outbox_dir()) rejected += count_rejected(*dir);
    if (auto dir = problem_outbox_dir()) rejected += count_rejected(*dir);
    rejected += rejected_delete_count();
    sync_counts().rejected_edits.store(rejected);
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

uint32_t outbox_scans_outstanding() { return g_scans_outstanding.load() + g_scan_gate.reruns_waiting.load(); }

}  // namespace cases::sync
