#include "cases/sync/read_jobs.hpp"

#include <map>
#include <set>
#include <unordered_set>

#include "cases/api/case_calls.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/mirror/vehicle_detail.hpp"
#include "cases/mirror/vehicle_list.hpp"
#include "cases/mirror/vehicle_refresh.hpp"
#include "cases/plate.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/media_side.hpp"
#include "cases/sync/server_copy.hpp"
#include "cases/sync/vehicle_ops.hpp"
#include "cases/text_trim.hpp"
#include "util/background_job.hpp"

namespace cases::sync {
namespace {

void post(const CaseUiSender& tx, CaseUiMessage message) {
    (void)tx.send(std::move(message));
    util::request_repaint();
}

void unite(std::unordered_set<std::string>& into, std::unordered_set<std::string> more) {
    into.merge(more);
}

// Diagnostics being deleted vanish; queued problem edits show.
void apply_local_changes(VehicleDetail& d, const std::unordered_set<std::string>& deleted,
                         const ProblemOverrides& overrides) {
    for (ProblemView& p : d.problems) {
        std::erase_if(p.diagnostics, [&](const DiagnosticSummary& g) { return deleted.contains(g.external_id); });
        if (auto s = overrides.statuses.find(p.external_id); s != overrides.statuses.end()) p.status = s->second;
        if (auto l = overrides.labels.find(p.external_id); l != overrides.labels.end()) p.label = l->second;
    }
}

std::map<std::string, VehicleOp> vehicle_edits() {
    std::map<std::string, VehicleOp> out;
    for (VehicleOp& op : pending_vehicle_ops()) out[op.vehicle_external_id] = std::move(op);
    return out;
}

std::optional<std::string> trimmed_or_none(std::string_view s) {
    const std::string_view t = trim_white_space(s);
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

bool queued_locally(std::string_view case_client_uuid) {
    return has_queued_case(case_client_uuid) || media_side()->has_media_for(case_client_uuid);
}

bool deletion_pending(const std::unordered_set<std::string>& deleted, const CaseDetail& d) {
    return deleted.contains(d.client_uuid) || (!d.external_id.empty() && deleted.contains(d.external_id));
}

// A case whose local changes still wait keeps its local row; a case being deleted gets none
// back. `deleted_before` are the deletions pending when the fetch began; those queued while it
// ran count too. Otherwise the server's copy is stored (store_server_copy) and `result` lists
// the captures' media as stored.
void store_unless_queued(const mirror::SharedConnection& shared, api::SyncResult<CaseDetail>& result,
                         std::unordered_set<std::string> deleted_before) {
    if (!shared || !result || queued_locally(result->client_uuid)) return;
    unite(deleted_before, pending_delete_ids());
    if (deletion_pending(deleted_before, *result)) return;
    std::lock_guard lock(shared->mutex);
    if (auto stored = store_server_copy(shared->connection, *result)) result->captures = std::move(stored->captures);
}

}  // namespace

void vehicle_lookup_job(CaseUiSender tx, std::string plate, uint64_t request) {
    auto result = fetch_vehicle_list(plate, 0);
    post(tx, VehicleLookupMessage{std::move(plate), request, std::move(result)});
}

void vehicle_detail_job(CaseUiSender tx, uint64_t generation, std::string external_id,
                        mirror::SharedConnection shared, bool had_cached) {
    auto deleted = pending_delete_ids();
    ProblemOverrides overrides = pending_problem_overrides();
    auto result = fetch_vehicle_detail(external_id);
    // Deletions and edits queued while the request ran count too.
    unite(deleted, pending_delete_ids());
    ProblemOverrides later = pending_problem_overrides();
    for (auto& [k, v] : later.statuses) overrides.statuses[k] = v;
    for (auto& [k, v] : later.labels) overrides.labels[k] = v;
    if (result) {
        apply_local_changes(*result, deleted, overrides);
        mirror::store_vehicle_detail(shared, *result);
        if (auto stored = mirror::load_vehicle_detail(shared, result->external_id)) result = std::move(*stored);
    }
    post(tx, VehicleDetailLoadedMessage{generation, had_cached, std::move(result)});
}

void vehicle_problems_job(CaseUiSender tx, std::string external_id, uint64_t request) {
    post(tx, VehicleProblemsMessage{request, fetch_vehicle_detail(external_id)});
}

void apply_vehicle_list(CaseUiSender tx, uint64_t request, std::string search,
                        std::vector<VehicleSummary> cached_rows, mirror::SharedConnection shared) {
    const bool searching = !search.empty();
    auto deleted = pending_delete_ids();
    auto edits = vehicle_edits();
    auto fetched = searching ? fetch_vehicle_list(search, 0) : fetch_all_vehicles();
    unite(deleted, pending_delete_ids());
    for (auto& [id, op] : vehicle_edits()) edits[id] = std::move(op);
    if (!fetched) {
        post(tx, VehicleListResultMessage{request, std::move(cached_rows), std::unexpected(std::move(fetched).error())});
        return;
    }
    // Only the whole list can tell which vehicles the server no longer has.
    const bool complete = !searching && !fetched->has_next;
    std::vector<VehicleSummary> server;
    for (VehicleSummary& v : fetched->vehicles) {
        if (deleted.contains(v.external_id)) continue;
        if (auto e = edits.find(v.external_id); e != edits.end()) {
            v.plate = std::string(trim_white_space(e->second.plate));
            v.vehicle_make = trimmed_or_none(e->second.make);
            v.vehicle_model = trimmed_or_none(e->second.model);
            v.owner_name = trimmed_or_none(e->second.owner);
        }
        server.push_back(std::move(v));
    }
    std::vector<VehicleSummary> shown;
    if (searching) {
        if (shared) {
            std::lock_guard lock(shared->mutex);
            (void)mirror::in_transaction(shared->connection,
                                         [&] { return mirror::upsert_vehicle(shared->connection, server); });
        }
        std::set<std::string> plates;
        for (const VehicleSummary& v : server) {
            if (!v.plate) continue;
            if (std::string n = normalize_plate(*v.plate); !n.empty()) plates.insert(std::move(n));
        }
        shown = server;
        for (VehicleSummary& row : mirror::list_vehicles(shared, search)) {
            if (!row.external_id.starts_with("local-")) continue;
            const std::string n = row.plate ? normalize_plate(*row.plate) : std::string();
            if (n.empty() || !plates.contains(n)) shown.push_back(std::move(row));
        }
    } else {
        if (shared && !has_pending_remote_case_delete()) {
            std::lock_guard lock(shared->mutex);
            (void)mirror::refresh_vehicle_table(shared->connection, server, complete);
        }
        shown = mirror::list_vehicles(shared, std::nullopt);
    }
    post(tx, VehicleListResultMessage{request, std::move(cached_rows), std::move(shown)});
}

void fetch_case_job(CaseUiSender tx, mirror::SharedConnection shared, std::string external_id, uint64_t generation) {
    auto deleted = pending_delete_ids();
    auto result = api::fetch_case_detail(external_id);
    store_unless_queued(shared, result, std::move(deleted));
    post(tx, CaseDetailMessage{std::move(external_id), generation, std::move(result)});
}

void refresh_case_job(CaseUiSender tx, mirror::SharedConnection shared, std::string external_id, uint64_t generation,
                      uint64_t cached_hash, std::string client_uuid) {
    auto deleted = pending_delete_ids();
    auto result = api::fetch_case_detail(external_id);
    store_unless_queued(shared, result, std::move(deleted));
    post(tx, CaseRefreshMessage{generation, cached_hash, std::move(client_uuid), std::move(result)});
}

void edit_fetch_job(CaseUiSender tx, std::string external_id, uint64_t request) {
    post(tx, EditCaseMessage{false, request, api::fetch_case_detail(external_id)});
}

void edit_refresh_job(CaseUiSender tx, mirror::SharedConnection shared, std::string external_id) {
    auto deleted = pending_delete_ids();
    auto result = api::fetch_case_detail(external_id);
    store_unless_queued(shared, result, std::move(deleted));
    post(tx, EditCaseMessage{true, 0, std::move(result)});
}

}  // namespace cases::sync
