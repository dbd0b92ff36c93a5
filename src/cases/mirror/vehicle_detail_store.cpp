#include <utility>
#include <vector>

#include "cases/mirror/diagnostics_gone.hpp"
#include "cases/mirror/status_origin.hpp"
#include "cases/mirror/vehicle_detail.hpp"
#include "cases/plate.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "util/result.hpp"

namespace cases::mirror {
namespace {

util::Status upsert_vehicle_row(MirrorConnection& c, const VehicleDetail& d) {
    std::optional<std::string> norm;
    if (d.plate) norm = normalize_plate(*d.plate);
    auto update = QRV_TRY(Statement::prepare(
        c, "UPDATE vehicles SET plate = ?2, plate_norm = ?3, vehicle_make = ?4, vehicle_model = ?5, vehicle_year = ?6,"
           " owner_name = ?7, problem_count = ?8, detail_synced = 1 WHERE external_id = ?1"));
    auto insert = QRV_TRY(Statement::prepare(
        c, "INSERT INTO vehicles (external_id, plate, plate_norm, vehicle_make, vehicle_model, vehicle_year,"
           " owner_name, problem_count, detail_synced) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 1)"));
    for (Statement* s : {&update, &insert}) {
        s->bind(1, d.external_id).bind(2, d.plate).bind(3, norm).bind(4, d.vehicle_make).bind(5, d.vehicle_model);
        s->bind(6, d.vehicle_year).bind(7, d.owner_name).bind(8, static_cast<int64_t>(d.problems.size()));
    }
    return update_then_insert(c, update, insert);
}

util::Status write_problems(MirrorConnection& c, const VehicleDetail& d) {
    auto problem = QRV_TRY(Statement::prepare(
        c, "INSERT OR REPLACE INTO problems (external_id, vehicle_external_id, client_uuid, label, status, created_at,"
           " updated_at, resolution_notes, position) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"));
    auto diag = QRV_TRY(Statement::prepare(
        c, "INSERT OR REPLACE INTO diagnostics (external_id, problem_external_id, client_uuid, vehicle_km,"
           " vehicle_distance_unit, symptom, conclusion, scanner_codes, saved_at, created_at, updated_at, position)"
           " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)"));
    for (size_t i = 0; i < d.problems.size(); ++i) {
        const ProblemView& p = d.problems[i];
        problem.reset();
        problem.bind(1, p.external_id).bind(2, d.external_id).bind(3, p.client_uuid).bind(4, p.label);
        problem.bind(5, p.status).bind(6, p.created_at).bind(7, p.updated_at).bind(8, p.resolution_notes);
        problem.bind(9, static_cast<int64_t>(i));
        QRV_TRY(problem.run());
        for (size_t j = 0; j < p.diagnostics.size(); ++j) {
            const DiagnosticSummary& g = p.diagnostics[j];
            diag.reset();
            diag.bind(1, g.external_id).bind(2, p.external_id).bind(3, g.client_uuid).bind(4, g.vehicle_km);
            diag.bind(5, g.vehicle_distance_unit).bind(6, g.symptom).bind(7, g.conclusion).bind(8, g.scanner_codes);
            diag.bind(9, g.saved_at).bind(10, g.created_at).bind(11, g.updated_at).bind(12, static_cast<int64_t>(j));
            QRV_TRY(diag.run());
        }
    }
    return {};
}

// Local problems that now have a server twin (same client uuid) hand their diagnostics over and go,
// and with them where their status came from: the server's row holds the cloud's.
// Only the vehicle's server problems, just written, can be new twins: earlier stores folded the
// others, and a save finds an existing problem by its uuid instead of making a local one.
util::Status fold_local_problems(MirrorConnection& c, std::string_view vehicle) {
    struct Twins {
        std::string local;
        std::string server;
        std::string client_uuid;
    };
    std::vector<Twins> pairs;
    {
        auto q = QRV_TRY(Statement::prepare(
            c, "SELECT l.external_id, r.external_id, r.client_uuid FROM problems r JOIN problems l ON l.client_uuid ="
               " r.client_uuid WHERE r.vehicle_external_id = ?2 AND l.external_id LIKE ?1 AND r.external_id NOT LIKE ?1"));
        q.bind(1, kLocalIdPattern).bind(2, vehicle);
        while (QRV_TRY(q.step())) pairs.push_back({QRV_TRY(q.text(0)), QRV_TRY(q.text(1)), QRV_TRY(q.text(2))});
    }
    auto move = QRV_TRY(Statement::prepare(c, "UPDATE diagnostics SET problem_external_id = ?1 WHERE problem_external_id = ?2"));
    auto drop = QRV_TRY(Statement::prepare(c, "DELETE FROM problems WHERE external_id = ?1"));
    for (const Twins& t : pairs) {
        move.reset();
        move.bind(1, t.server).bind(2, t.local);
        QRV_TRY(move.run());
        drop.reset();
        drop.bind(1, t.local);
        QRV_TRY(drop.run());
        QRV_TRY(record_status_origin_on(c, t.client_uuid, StatusOrigin::User));
    }
    return {};
}

}  // namespace

util::Status store_vehicle_detail_on(MirrorConnection& c, const VehicleDetail& d) {
    return in_transaction(c, [&]() -> util::Status {
        QRV_TRY(upsert_vehicle_row(c, d));
        // Server diagnostics and then server problems of the vehicle go; local rows stay, and so
        // does a server problem that still carries a local diagnostic.
        QRV_TRY(delete_diagnostics_noted(c,
                                         "external_id NOT LIKE ?2 AND problem_external_id IN"
                                         " (SELECT external_id FROM problems WHERE vehicle_external_id = ?1)",
                                         d.external_id, kLocalIdPattern));
        QRV_TRY(run_statement(c,
                              "DELETE FROM problems WHERE vehicle_external_id = ?1 AND external_id NOT LIKE ?2"
                              " AND NOT EXISTS (SELECT 1 FROM diagnostics d WHERE d.problem_external_id ="
                              " problems.external_id)",
                              d.external_id, kLocalIdPattern));
        QRV_TRY(write_problems(c, d));
        // Local diagnostics that the vehicle's server diagnostics now stand for go (as with the
        // problems below, only this vehicle's rows can be new twins).
        QRV_TRY(delete_diagnostics_noted(c,
                                         "external_id LIKE ?1 AND client_uuid IN (SELECT s.client_uuid FROM"
                                         " problems p JOIN diagnostics s ON s.problem_external_id = p.external_id"
                                         " WHERE p.vehicle_external_id = ?2 AND s.external_id NOT LIKE ?1"
                                         " AND s.client_uuid IS NOT NULL)",
                                         kLocalIdPattern, d.external_id));
        QRV_TRY(fold_local_problems(c, d.external_id));
        // The case records of the diagnostics the cloud no longer lists under this vehicle go.
        return drop_case_records_left_without_diagnostic(c);
    });
}

void store_vehicle_detail(const SharedConnection& shared, const VehicleDetail& detail) {
    if (!shared) return;
    if (sync::has_pending_remote_case_delete()) return;
    std::lock_guard lock(shared->mutex);
    (void)store_vehicle_detail_on(shared->connection, detail);
}

}  // namespace cases::mirror
