#include "app/browser/deletes.hpp"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <unordered_set>

#include "app/cases/open.hpp"
#include "cases/media/cache.hpp"
#include "cases/media/outbox.hpp"
#include "cases/media/outbox_index.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/mirror/vehicle_delete.hpp"
#include "cases/mirror/vehicle_detail.hpp"
#include "cases/plate.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/outbox_files.hpp"

namespace app {

namespace {

namespace mirror = cases::mirror;
namespace sync = cases::sync;

constexpr std::string_view kLocalDiagnostic = "local-d-";

std::optional<std::string> client_uuid_on(mirror::MirrorConnection& c, std::string_view id) {
    auto st = mirror::Statement::prepare(c, "SELECT client_uuid FROM diagnostics WHERE external_id = ?1");
    if (!st) return std::nullopt;
    st->bind(1, id);
    auto row = st->step();
    if (!row || !*row) return std::nullopt;
    auto v = st->opt_text(0);
    if (!v) return std::nullopt;
    return *v;
}

// The server id of a case delivered from here: the delivered-cases map's, else the mirror's
// cached details'. Its diagnostic's row keeps the "local-d-" id after the delivery, until a
// vehicle's detail from the cloud replaces it.
std::optional<std::string> delivered_server_id(const mirror::SharedConnection& m, const std::string& uuid) {
    if (auto id = sync::delivered_external_id(uuid); id && !id->empty()) return id;
    if (!m) return std::nullopt;
    std::lock_guard lock(m->mutex);
    if (!m->connection.is_open()) return std::nullopt;
    if (auto id = mirror::case_external_id_on(m->connection, uuid); id && !id->empty()) return id;
    return std::nullopt;
}

// The cached media of deleted diagnostics: every entry of their cases, and every entry filed
// under their server ids that is not kept on this computer only. One walk of the index under one
// hold of its lock for all of them: the index holds every cached item, far more than a vehicle's
// diagnostics have.
void remove_cached_media_of(const std::unordered_set<std::string_view>& cases,
                            const std::unordered_set<std::string_view>& server_ids) {
    if (cases.empty() && server_ids.empty()) return;
    auto index = cases::media_cache::lock_index();
    if (!index) return;
    std::vector<std::string> ids;
    for (const auto& [media_id, entry] : (*index)->entries) {
        const auto case_id = entry.case_client_uuid();
        const auto server_id = entry.case_external_id();
        if ((case_id && cases.contains(*case_id)) || (server_id && !entry.local_only && server_ids.contains(*server_id))) {
            ids.push_back(media_id);
        }
    }
    for (const std::string& id : ids) (void)cases::media_cache::remove_entry(**index, id);
}

}  // namespace

std::optional<std::string> lookup_diagnostic_client_uuid(const mirror::SharedConnection& m, std::string_view id) {
    if (!m) return std::nullopt;
    std::lock_guard lock(m->mutex);
    if (!m->connection.is_open()) return std::nullopt;
    return client_uuid_on(m->connection, id);
}

util::Result<DiagnosticDeletion> resolve_deletion(const mirror::SharedConnection& m, std::string_view id) {
    if (id.empty()) return util::fail("empty diagnostic id");
    DiagnosticDeletion d;
    d.id = std::string(id);
    if (id.starts_with(kLocalDiagnostic)) {
        // Without its uuid the id names no case: the queued upload, media and records of every
        // case saved without one would match it.
        if (id.size() == kLocalDiagnostic.size()) return util::fail("diagnostic id without its case uuid");
        d.client_uuid = std::string(id.substr(kLocalDiagnostic.size()));
    } else {
        d.client_uuid = lookup_diagnostic_client_uuid(m, id);
        if (d.client_uuid && d.client_uuid->empty()) d.client_uuid.reset();
    }
    if (!is_local_id(id)) d.server_id = std::string(id);
    else if (d.client_uuid) d.server_id = delivered_server_id(m, *d.client_uuid);
    return d;
}

std::optional<sync::Tombstone> deletion_tombstone(const DiagnosticDeletion& d) {
    if (!d.client_uuid && !d.server_id) return std::nullopt;
    return sync::Tombstone{sync::CaseTombstone{d.client_uuid.value_or(""), d.server_id}};
}

util::Status delete_diagnostic_rows(mirror::MirrorConnection& c, const DiagnosticDeletion& d) {
    const std::optional<std::string> w = client_uuid_on(c, d.id);
    QRV_TRY(mirror::run_statement(c, "DELETE FROM diagnostics WHERE external_id = ?1", d.id));
    const std::string uuid = w.value_or(d.client_uuid.value_or(""));
    if (uuid.empty()) return mirror::run_statement(c, "DELETE FROM case_details WHERE external_id = ?1", d.id);
    return mirror::run_statement(c, "DELETE FROM case_details WHERE external_id = ?1 OR case_client_uuid = ?2", d.id,
                                 uuid);
}

void remove_diagnostic_files(std::span<const DiagnosticDeletion> diagnostics) {
    std::vector<std::string> cases;
    std::vector<std::string> delivered;
    std::unordered_set<std::string_view> server_ids;
    for (const DiagnosticDeletion& d : diagnostics) {
        if (d.client_uuid) {
            const std::string& u = *d.client_uuid;
            if (auto dir = sync::case_outbox_dir()) {
                if (auto path = sync::case_record_path(*dir, u)) {
                    std::lock_guard lock(sync::folder_lock(*dir));
                    std::error_code ec;
                    std::filesystem::remove(*path, ec);
                }
            }
            cases.push_back(u);
            // Only a case whose tombstone carries its server id leaves the map here. One without
            // may be delivered this very moment by the window that drains, and the delete drain
            // finds the id of that copy in the map (it forgets the pair once the copy is gone).
            if (d.server_id) delivered.push_back(u);
        }
        if (d.server_id) server_ids.insert(*d.server_id);
    }
    remove_cached_media_of(std::unordered_set<std::string_view>(cases.begin(), cases.end()), server_ids);
    // The media outbox's items of these cases come from its index, which reads no meta file of
    // other cases' items; the map is written once: both hold far more than these cases. The
    // folder is listed unless its time is settled: an item another window put in alongside a
    // change of this process would stay behind, never sent once the map forgets its case.
    if (!cases.empty()) {
        if (auto dir = cases::media_outbox::dir()) {
            namespace index = cases::media_outbox::index;
            for (const auto& item : index::items_of(*dir, cases, index::Trust::Settled)) {
                cases::media_outbox::remove_item(item.meta_path, item.data_path);
            }
        }
    }
    sync::forget_delivered_cases(delivered);
}

util::Status delete_everywhere(const mirror::SharedConnection& m, const std::vector<DiagnosticDeletion>& diagnostics,
                               std::optional<std::string_view> vehicle_id) {
    // A vehicle known here alone may still be in the cloud, made there by an upload that got no
    // answer: the deletion of each of its cases takes that vehicle with it once it holds nothing
    // else.
    const bool local_vehicle = vehicle_id && is_local_id(*vehicle_id);
    for (const DiagnosticDeletion& d : diagnostics) {
        auto t = deletion_tombstone(d);
        if (!t) continue;
        if (auto* c = std::get_if<sync::CaseTombstone>(&t->v)) c->with_vehicle = local_vehicle;
        QRV_TRY_CTX(sync::write_tombstone(*t), "tombstone");
    }
    if (vehicle_id && !local_vehicle) {
        QRV_TRY_CTX(sync::write_tombstone(sync::Tombstone{sync::VehicleTombstone{std::string(*vehicle_id)}}),
                    "tombstone");
    }
    {
        if (!m) return util::fail("no mirror");
        std::lock_guard lock(m->mutex);
        if (!m->connection.is_open()) return util::fail("no mirror");
        QRV_TRY(mirror::in_transaction(m->connection, [&]() -> util::Status {
            for (const DiagnosticDeletion& d : diagnostics) QRV_TRY(delete_diagnostic_rows(m->connection, d));
            if (vehicle_id) QRV_TRY(mirror::delete_vehicle_rows(m->connection, *vehicle_id));
            return {};
        }));
    }
    remove_diagnostic_files(diagnostics);
    return {};
}

std::vector<std::string> vehicle_diagnostic_ids(const cases::VehicleDetail& detail) {
    std::vector<std::string> ids;
    for (const cases::ProblemView& p : detail.problems) {
        for (const cases::DiagnosticSummary& d : p.diagnostics) ids.push_back(d.external_id);
    }
    return ids;
}

std::vector<std::string> vehicle_diagnostic_ids(const mirror::SharedConnection& m, std::string_view vehicle_id) {
    std::vector<std::string> ids;
    if (auto detail = mirror::load_vehicle_detail(m, vehicle_id)) ids = vehicle_diagnostic_ids(*detail);
    if (!m) return ids;
    std::lock_guard lock(m->mutex);
    if (!m->connection.is_open()) return ids;
    auto st = mirror::Statement::prepare(
        m->connection,
        "SELECT d.external_id FROM diagnostics d JOIN problems p ON d.problem_external_id = p.external_id"
        " WHERE p.vehicle_external_id = ?1 ORDER BY p.position, d.position");
    if (!st) return ids;
    st->bind(1, vehicle_id);
    for (;;) {
        auto row = st->step();
        if (!row || !*row) break;
        auto id = st->text(0);
        if (id && std::find(ids.begin(), ids.end(), *id) == ids.end()) ids.push_back(std::move(*id));
    }
    return ids;
}

bool plates_match(std::string_view a, std::string_view b) {
    const std::string na = cases::normalize_plate(a);
    return !na.empty() && na == cases::normalize_plate(b);
}

}  // namespace app
