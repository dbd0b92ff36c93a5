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
#include "cases/sync/deleted_diagnostics.hpp"
#include "cases/sync/media_hold.hpp"
#include "cases/sync/media_side.hpp"
#include "cases/sync/problem_drain.hpp"
#include "cases/sync/problem_ops.hpp"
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

// Diagnostics being deleted vanish, by client uuid or server id; queued problem edits show.
void apply_local_changes(VehicleDetail& d, const std::unordered_set<std::string>& deleted,
                         const ProblemOverrides& overrides) {
    hide_deleted_diagnostics(d, deleted);
    for (ProblemView& p : d.problems) {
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

// Whether a local change of the case waits to be sent or a save of it is under way (a save
// holds the case from before it writes the record until its payload is queued).
bool changing_here(std::string_view case_client_uuid) {
    return has_queued_case(case_client_uuid) || media_side()->has_media_for(case_client_uuid) ||
           case_media_held_in_any_window(case_client_uuid);
}

bool deletion_pending(const std::unordered_set<std::string>& deleted, const CaseDetail& d) {
    return deletion_names(deleted, d.client_uuid, d.external_id);
}

// A fetched case whose deletion waits here (queued before the fetch, or while it ran) is not
// opened: it reads as gone.
void unless_deleted(api::SyncResult<CaseDetail>& result, std::unordered_set<std::string> deleted) {
    if (!result) return;
    unite(deleted, pending_delete_ids());
    if (deletion_pending(deleted, *result)) result = std::unexpected(api::SyncError::server(404, "deleted here"));
}

// A case's record as the mirror holds it under a server id: whose it is, and its text.
struct Record {
    std::string client_uuid;
    std::string detail_json;
    bool operator==(const Record&) const = default;
};

util::Result<std::optional<Record>> record_under(mirror::MirrorConnection& c, std::string_view external_id) {
    auto st = QRV_TRY(mirror::Statement::prepare(
        c, "SELECT case_client_uuid, detail_json FROM case_details WHERE external_id = ?1"));
    st.bind(1, external_id);
    if (!QRV_TRY(st.step())) return std::optional<Record>();
    return std::optional<Record>(Record{QRV_TRY(st.text(0)), QRV_TRY(st.text(1))});
}

// What this computer held of a case when its fetch began, taken before the cloud is asked.
struct LocalBefore {
    std::string external_id;
    util::Result<std::optional<Record>> record = std::optional<Record>();  // an error: not known
    bool pending = false;  // its changes waited to be sent, or a save of it was under way
    std::unordered_set<std::string> deleted;  // the deletions queued
};

LocalBefore local_before(const mirror::SharedConnection& shared, std::string external_id) {
    LocalBefore before{.external_id = std::move(external_id), .deleted = pending_delete_ids()};
    if (!shared) return before;
    {
        std::lock_guard lock(shared->mutex);
        before.record = record_under(shared->connection, before.external_id);
    }
    // After the record: a local change is queued or held before it writes the record and stays
    // so until the cloud has it, so one already in the record is seen here, and one that comes
    // later changes the record.
    if (before.record && *before.record) before.pending = changing_here((*before.record)->client_uuid);
    return before;
}

// A fetched copy is stored only when nothing of the case changed here from the start of the
// fetch to the store: no local change of it waited to be sent then or waits now, it is not being
// deleted, and its record is the one `before` read (the check and the write are one write
// transaction). A copy answered after an edit was made, sent and acknowledged here would
// otherwise write the older text over it. A record that another fetch changed to this very copy
// meanwhile is no change made here. Stored, `result` lists the captures' media as stored
// (store_server_copy). Whether the copy is stale: not stored because what this computer holds
// of the case is newer or about to be.
bool store_unless_newer_here(const mirror::SharedConnection& shared, api::SyncResult<CaseDetail>& result,
                             LocalBefore before) {
    if (!shared || !result) return false;
    if (before.pending || changing_here(result->client_uuid)) return true;
    unite(before.deleted, pending_delete_ids());
    if (deletion_pending(before.deleted, *result)) return true;
    // A record that could not be read, then or now, is not known to have changed: nothing is
    // stored, as when the store itself fails.
    if (!before.record) return false;
    bool stale = false;
    std::lock_guard lock(shared->mutex);
    mirror::MirrorConnection& c = shared->connection;
    (void)mirror::in_write_transaction(c, [&]() -> util::Status {
        auto now = QRV_TRY(record_under(c, before.external_id));
        if (now != *before.record) {
            stale = !now || now->detail_json != result->to_json();
            return {};
        }
        result->captures = QRV_TRY(store_server_copy(c, *result)).captures;
        return {};
    });
    return stale;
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
    // Edits of problems the server had not named yet go under the ids the detail gives them,
    // before the edits are read again, so that the stored rows show them.
    const bool requeued = result && requeue_local_problem_edits(*result);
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
    if (requeued) drain_problem_outbox();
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
            // A local vehicle that a listed one stands for folds into it, as in a refresh of the
            // whole list: left beside its server twin, it would list the vehicle a second time,
            // empty once the twin's detail has taken its problems.
            std::lock_guard lock(shared->mutex);
            (void)mirror::in_transaction(shared->connection, [&]() -> util::Status {
                QRV_TRY(mirror::upsert_vehicle(shared->connection, server));
                return mirror::merge_local_vehicles(shared->connection);
            });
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
    LocalBefore before = local_before(shared, external_id);
    std::unordered_set<std::string> deleted = before.deleted;
    auto result = api::fetch_case_detail(external_id);
    (void)store_unless_newer_here(shared, result, std::move(before));
    unless_deleted(result, std::move(deleted));
    post(tx, CaseDetailMessage{std::move(external_id), generation, std::move(result)});
}

void refresh_case_job(CaseUiSender tx, mirror::SharedConnection shared, std::string external_id, uint64_t generation,
                      uint64_t cached_hash, std::string client_uuid) {
    LocalBefore before = local_before(shared, external_id);
    std::unordered_set<std::string> deleted = before.deleted;
    auto result = api::fetch_case_detail(external_id);
    const bool stale = store_unless_newer_here(shared, result, std::move(before));
    unless_deleted(result, std::move(deleted));
    // A stale copy replaces nothing, so only a fresh one needs the answer.
    const bool pending = !stale && changing_here(client_uuid);
    post(tx, CaseRefreshMessage{generation, cached_hash, std::move(client_uuid), std::move(result), stale, pending});
}

void edit_fetch_job(CaseUiSender tx, std::string external_id, uint64_t request) {
    std::unordered_set<std::string> deleted = pending_delete_ids();
    auto result = api::fetch_case_detail(external_id);
    unless_deleted(result, std::move(deleted));
    post(tx, EditCaseMessage{false, request, std::move(result)});
}

void edit_refresh_job(CaseUiSender tx, mirror::SharedConnection shared, std::string external_id) {
    LocalBefore before = local_before(shared, external_id);
    std::unordered_set<std::string> deleted = before.deleted;
    auto result = api::fetch_case_detail(external_id);
    (void)store_unless_newer_here(shared, result, std::move(before));
    unless_deleted(result, std::move(deleted));
    post(tx, EditCaseMessage{true, 0, std::move(result)});
}

}  // namespace cases::sync
