#include "cases/sync/read_jobs.hpp"

#include <map>
#include <set>
#include <unordered_set>

#include "cases/api/case_calls.hpp"
#include "cases/cloud_env.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/mirror/filed_diagnostics.hpp"
#include "cases/mirror/vehicle_detail.hpp"
#include "cases/mirror/vehicle_list.hpp"
#include "cases/mirror/vehicle_refresh.hpp"
#include "cases/plate.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/local_versions.hpp"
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

// Queued problem edits show in the detail.
void apply_problem_edits(VehicleDetail& d, const ProblemOverrides& overrides) {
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

// A fetched case whose deletion waits here (queued before the fetch, or while it ran) is not
// opened: it reads as gone.
void unless_deleted(api::SyncResult<CaseDetail>& result, const LocalVersions& versions) {
    if (result && versions.being_deleted(result->client_uuid, result->external_id)) {
        result = std::unexpected(api::SyncError::server(404, "deleted here"));
    }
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
    bool pending = false;     // its version here stood over a fetched copy then (local_versions.hpp)
    LocalVersions versions;   // the deletions queued then
};

LocalBefore local_before(const mirror::SharedConnection& shared, std::string external_id) {
    LocalBefore before{.external_id = std::move(external_id)};
    if (!shared) return before;
    {
        std::lock_guard lock(shared->mutex);
        before.record = record_under(shared->connection, before.external_id);
    }
    // After the record: a local change is queued or held before it writes the record and stays
    // so until the cloud has it, so one already in the record is seen here, and one that comes
    // later changes the record.
    if (before.record && *before.record) {
        before.pending = before.versions.stand((*before.record)->client_uuid, before.external_id);
    }
    return before;
}

// What became of a fetched copy.
enum class Filed : uint8_t {
    Stored,    // filed into the store, `result` as stored
    NotKnown,  // not filed: no store, a failed fetch, or the record could not be read
    Changed,   // not filed: the record changed here since the fetch began (this copy is older)
    Kept,      // not filed: this computer's version stands (local_versions.hpp), and `result`
               // holds it; or the case's deletion waits here
};

// What becomes of the fetched copy `copy` (local_versions.hpp), inside the transaction that would
// file it: a version here that stood over a fetched copy when the fetch began stands over this one
// too, while it is here.
LocalVersions::Copy decide_copy(mirror::MirrorConnection& c, const CaseDetail& copy, const LocalBefore& before) {
    using Copy = LocalVersions::Copy;
    const Copy decided = before.versions.decide(c, copy.client_uuid, copy.external_id);
    if (decided == Copy::File && before.pending && version_here(c, copy.client_uuid)) return Copy::KeepHere;
    return decided;
}

// A fetched copy is filed only when the gate files it (local_versions.hpp) and nothing of the
// case changed here from the start of the fetch to the store: its record is the one `before`
// read (the checks and the write are one write transaction). A copy answered after an edit was
// made, sent and acknowledged here would otherwise write the older text over it. A record that
// another fetch changed to this very copy meanwhile is no change made here. Stored, `result`
// lists the captures' media as stored (store_server_copy).
Filed file_unless_newer_here(const mirror::SharedConnection& shared, api::SyncResult<CaseDetail>& result,
                             const LocalBefore& before) {
    if (!shared || !result) return Filed::NotKnown;
    Filed filed = Filed::NotKnown;
    std::lock_guard lock(shared->mutex);
    mirror::MirrorConnection& c = shared->connection;
    (void)mirror::in_write_transaction(c, [&]() -> util::Status {
        switch (decide_copy(c, *result, before)) {
            case LocalVersions::Copy::Deleted: filed = Filed::Kept; return {};
            case LocalVersions::Copy::KeepHere:
                filed = Filed::Kept;
                if (auto here = version_here(c, result->client_uuid)) *result = std::move(*here);
                return {};
            case LocalVersions::Copy::File: break;
        }
        // A record that could not be read, then or now, is not known to have changed: nothing is
        // stored, as when the store itself fails.
        if (!before.record) return {};
        auto now = QRV_TRY(record_under(c, before.external_id));
        if (now != *before.record) {
            if (!now || now->detail_json != result->to_json()) filed = Filed::Changed;
            return {};
        }
        result->captures = QRV_TRY(store_server_copy(c, *result)).captures;
        filed = Filed::Stored;
        return {};
    });
    return filed;
}

// For a job without the shared connection: this computer's version in place of the fetched copy
// where the gate keeps it here (local_versions.hpp).
void show_version_here(api::SyncResult<CaseDetail>& result, const LocalVersions& versions) {
    if (!result || !versions.stand(result->client_uuid, result->external_id)) return;
    auto db = cloud_env()->open_mirror ? cloud_env()->open_mirror() : std::nullopt;
    if (!db) return;
    if (versions.decide(*db, result->client_uuid, result->external_id) != LocalVersions::Copy::KeepHere) return;
    if (auto here = version_here(*db, result->client_uuid)) *result = std::move(*here);
}

// What this computer shows of a vehicle's detail fetched from the cloud (`overrides`: the problem
// edits queued before the request): the problem edits queued under the local ids of problems it
// names move to the server ids it gives; the diagnostics whose deletion waits leave it; queued
// problem status and label edits show. Whether edits moved (their drain has work then).
bool take_local_changes(VehicleDetail& detail, LocalVersions& versions, ProblemOverrides overrides) {
    // Edits of problems the server had not named yet go under the ids the detail gives them,
    // before the edits are read again, so that the stored rows show them.
    const bool requeued = requeue_local_problem_edits(detail);
    // Deletions and edits queued while the request ran count too.
    versions.read_deletions_again();
    ProblemOverrides later = pending_problem_overrides();
    for (auto& [k, v] : later.statuses) overrides.statuses[k] = v;
    for (auto& [k, v] : later.labels) overrides.labels[k] = v;
    versions.hide_deleted(detail);
    apply_problem_edits(detail, overrides);
    return requeued;
}

// In one write transaction: the diagnostics of the detail whose version here stands listed as
// this computer files them (local_versions.hpp), then the detail stored.
util::Status file_vehicle_detail_on(mirror::MirrorConnection& c, VehicleDetail& detail, const LocalVersions& versions) {
    return mirror::in_write_transaction(c, [&]() -> util::Status {
        QRV_TRY(versions.keep_versions_here(c, detail));
        return mirror::store_vehicle_detail_on(c, detail);
    });
}

// The vehicle's detail into the store (take_local_changes, then file_vehicle_detail_on); nothing
// is stored while a deletion of a server-only case waits, and the detail is then shown as taken.
// The detail as the store holds it afterwards; the detail as given when the store cannot say.
void file_vehicle_detail(const mirror::SharedConnection& shared, VehicleDetail& detail, const LocalVersions& versions) {
    if (!shared) return;
    const bool store = !has_pending_remote_case_delete();
    {
        std::lock_guard lock(shared->mutex);
        mirror::MirrorConnection& c = shared->connection;
        (void)mirror::in_write_transaction(c, [&]() -> util::Status {
            if (store) return file_vehicle_detail_on(c, detail, versions);
            return versions.keep_versions_here(c, detail);
        });
    }
    if (!store) return;
    if (auto stored = mirror::load_vehicle_detail(shared, detail.external_id)) detail = std::move(*stored);
}

// The server vehicles here that the cloud no longer lists and that file a case the gate keeps
// here (local_versions.hpp): pruned, they would take that version's record with them. An error
// when the mirror cannot say which cases they file.
util::Result<std::vector<std::string>> vehicles_kept_here(mirror::MirrorConnection& c,
                                                          const std::vector<VehicleSummary>& server) {
    std::set<std::string> listed;
    for (const VehicleSummary& v : server) listed.insert(v.external_id);
    const LocalVersions versions;
    std::set<std::string> kept;
    for (const mirror::ServerFiledCase& f : QRV_TRY(mirror::cases_under_server_vehicles(c))) {
        if (listed.contains(f.vehicle_external_id) || kept.contains(f.vehicle_external_id)) continue;
        if (versions.decide(c, f.client_uuid, f.external_id) != LocalVersions::Copy::File) kept.insert(f.vehicle_external_id);
    }
    return std::vector<std::string>(kept.begin(), kept.end());
}

}  // namespace

void vehicle_lookup_job(CaseUiSender tx, std::string plate, uint64_t request) {
    auto result = fetch_vehicle_list(plate, 0);
    post(tx, VehicleLookupMessage{std::move(plate), request, std::move(result)});
}

void vehicle_detail_job(CaseUiSender tx, uint64_t generation, std::string external_id,
                        mirror::SharedConnection shared, bool had_cached) {
    LocalVersions versions;
    const ProblemOverrides overrides = pending_problem_overrides();
    auto result = fetch_vehicle_detail(external_id);
    bool requeued = false;
    if (result) {
        requeued = take_local_changes(*result, versions, overrides);
        file_vehicle_detail(shared, *result, versions);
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
    deleted.merge(pending_delete_ids());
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
            mirror::MirrorConnection& c = shared->connection;
            (void)mirror::in_write_transaction(c, [&]() -> util::Status {
                // A list whose kept vehicles cannot be told prunes nothing.
                auto kept = complete ? vehicles_kept_here(c, server) : util::Result<std::vector<std::string>>();
                const bool prune = complete && kept.has_value();
                return mirror::refresh_vehicle_table(c, server, prune, prune ? *kept : std::vector<std::string>());
            });
        }
        shown = mirror::list_vehicles(shared, std::nullopt);
    }
    post(tx, VehicleListResultMessage{request, std::move(cached_rows), std::move(shown)});
}

void fetch_case_job(CaseUiSender tx, mirror::SharedConnection shared, std::string external_id, uint64_t generation) {
    LocalBefore before = local_before(shared, external_id);
    auto result = api::fetch_case_detail(external_id);
    before.versions.read_deletions_again();  // queued while the request ran
    (void)file_unless_newer_here(shared, result, before);
    unless_deleted(result, before.versions);
    post(tx, CaseDetailMessage{std::move(external_id), generation, std::move(result)});
}

void refresh_case_job(CaseUiSender tx, mirror::SharedConnection shared, std::string external_id, uint64_t generation,
                      uint64_t cached_hash, std::string client_uuid) {
    LocalBefore before = local_before(shared, external_id);
    auto result = api::fetch_case_detail(external_id);
    before.versions.read_deletions_again();  // queued while the request ran
    const Filed filed = file_unless_newer_here(shared, result, before);
    const bool stale = filed == Filed::Changed || filed == Filed::Kept;
    unless_deleted(result, before.versions);
    // A stale copy replaces nothing, so only a fresh one needs the answer.
    const bool pending = !stale && before.versions.stand(client_uuid, external_id);
    post(tx, CaseRefreshMessage{generation, cached_hash, std::move(client_uuid), std::move(result), stale, pending});
}

void edit_fetch_job(CaseUiSender tx, std::string external_id, uint64_t request) {
    LocalVersions versions;
    auto result = api::fetch_case_detail(external_id);
    versions.read_deletions_again();  // queued while the request ran
    unless_deleted(result, versions);
    show_version_here(result, versions);
    post(tx, EditCaseMessage{false, request, std::move(result)});
}

void edit_refresh_job(CaseUiSender tx, mirror::SharedConnection shared, std::string external_id) {
    LocalBefore before = local_before(shared, external_id);
    auto result = api::fetch_case_detail(external_id);
    before.versions.read_deletions_again();  // queued while the request ran
    (void)file_unless_newer_here(shared, result, before);
    unless_deleted(result, before.versions);
    post(tx, EditCaseMessage{true, 0, std::move(result)});
}

}  // namespace cases::sync
