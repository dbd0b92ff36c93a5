#include "cases/sync/problem_drain.hpp"

#include <algorithm>
#include <map>
#include <type_traits>

#include "cases/mirror/case_rows.hpp"
#include "cases/sync/drain_gate.hpp"
#include "cases/sync/drain_retry.hpp"
#include "cases/sync/op_records.hpp"
#include "cases/sync/outbox_files.hpp"
#include "cases/sync/problem_cases.hpp"
#include "cases/sync/problem_naming.hpp"
#include "cases/sync/problem_ops.hpp"
#include "util/logging.hpp"

namespace cases::sync {
namespace {

DrainGate g_gate;

// The records under local ids: dropped when no case of their problem can reach the cloud any
// more, or the cloud answered that the problem is gone; moved to the server id once the cloud
// names the problem; otherwise left to wait. Whether the pass goes on.
bool settle_unnamed(const std::vector<ProblemOutboxEntry>& entries) {
    std::set<std::string> unnamed;
    for (const ProblemOutboxEntry& e : entries) {
        if (waits_for_server_id(e.op.problem_external_id())) unnamed.insert(e.op.problem_external_id());
    }
    if (unnamed.empty()) return true;
    auto& log = util::logger("cases::sync");
    const auto problems = local_problem_cases(unnamed);
    if (!problems) {
        log.warn("problem edits kept under their local ids: {}", problems.error());
        return true;
    }
    std::map<std::string, std::string> dropped;  // local id -> why
    std::map<std::string, LocalProblemCases> delivered;
    for (const auto& [local, p] : *problems) {
        if (!p.can_reach_cloud()) dropped.emplace(local, "no case of it can reach the cloud");
        else if (p.delivered) delivered.emplace(local, p);
    }
    ProblemSearch naming = requeue_delivered_problem_edits(delivered);
    dropped.merge(naming.gone);
    // One vehicle's failing detail says nothing of the cloud: its edits get a later pass of this
    // drain without the cloud counting as away, so they do not wait for the next save.
    if (!naming.held.empty()) retry_kept_work("problems", [] { drain_problem_outbox(); });
    for (const ProblemOutboxEntry& e : entries) {
        const auto why = dropped.find(e.op.problem_external_id());
        if (why == dropped.end()) continue;
        // The mirror keeps what the user gave the problem; an edit written since stays queued.
        remove_if_unchanged(e.path, e.text);
        log.info("problem edit '{}' of {} dropped: {}", e.op.kind_letter(), why->first, why->second);
    }
    return naming.goes_on;
}

}  // namespace

void drain_problem_outbox() {
    GatePass pass(g_gate, "cases-problem-redrain", drain_problem_outbox);
    if (!pass.owned()) return;
    auto dir = problem_outbox_dir();
    if (!dir) return;
    auto entries = read_problem_outbox(*dir);
    if (!entries) return;
    const bool any_unnamed = std::ranges::any_of(
        *entries, [](const ProblemOutboxEntry& e) { return waits_for_server_id(e.op.problem_external_id()); });
    if (any_unnamed) {
        // The cloud cannot be reached, or refuses this account: the edits stay for a later pass.
        if (!settle_unnamed(*entries)) return;
        entries = read_problem_outbox(*dir);
        if (!entries) return;
    }
    for (const ProblemOutboxEntry& e : *entries) {
        if (waits_for_server_id(e.op.problem_external_id())) continue;
        api::SyncResult<void> outcome = std::visit(
            [](const auto& o) -> api::SyncResult<void> {
                if constexpr (std::is_same_v<std::decay_t<decltype(o)>, ProblemStatusOp>) {
                    return post_problem_status(o.problem_external_id, o.status, o.notes);
                } else {
                    return post_problem_label(o.problem_external_id, o.label);
                }
            },
            e.op.op);
        if (!settle_operation(outcome, e.path, e.text)) return;
    }
}

void start_problem_drain_if_waiting(const std::set<std::string>& delivered_problem_uuids) {
    if (delivered_problem_uuids.empty()) return;
    const auto dir = problem_outbox_dir();
    if (!dir) return;
    for (const std::string& uuid : delivered_problem_uuids) {
        const std::string local = mirror::local_problem_id(uuid);
        for (const char kind : {'s', 'l'}) {
            const auto path = op_record_path(*dir, kind, local);
            std::error_code ec;
            if (path && std::filesystem::exists(*path, ec)) {
                spawn_redrain(g_gate, "cases-problem-op-drain", drain_problem_outbox);
                return;
            }
        }
    }
}

}  // namespace cases::sync
