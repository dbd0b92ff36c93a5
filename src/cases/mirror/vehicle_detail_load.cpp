/*
 * Rebuilds a vehicle's detail from the mirror with three queries: the vehicle row, its problems,
 * and the diagnostics of one problem at a time. The loader on a connection does the reading and
 * reports failures; the shared variant puts a null check and the mutex around it and turns a
 * failure into an empty optional.
 */
#include "cases/mirror/vehicle_detail.hpp"
#include "util/result.hpp"

namespace cases::mirror {

util::Result<std::optional<VehicleDetail>> load_vehicle_detail_on(MirrorConnection& c, std::string_view id) {
    // A row whose detail_synced is not 1 reads as nullopt, not as a vehicle without problems, so a
    // caller can tell a detail that was not stored from an empty one.
    auto v = QRV_TRY(Statement::prepare(
        c, "SELECT external_id, plate, vehicle_make, vehicle_model, vehicle_year, owner_name FROM vehicles"
           " WHERE external_id = ?1 AND detail_synced = 1"));
    v.bind(1, id);
    if (!QRV_TRY(v.step())) return std::nullopt;
    VehicleDetail d;
    d.external_id = QRV_TRY(v.text(0));
    d.plate = QRV_TRY(v.opt_text(1));
    d.vehicle_make = QRV_TRY(v.opt_text(2));
    d.vehicle_model = QRV_TRY(v.opt_text(3));
    d.vehicle_year = QRV_TRY(v.opt_int32(4));
    d.owner_name = QRV_TRY(v.opt_text(5));

    // position is the index the store gave the row in its list, so ordering by it brings back the
    // stored sequence 0, 1, 2.
    auto problems = QRV_TRY(Statement::prepare(
        c, "SELECT external_id, client_uuid, label, status, created_at, updated_at, resolution_notes FROM problems"
           " WHERE vehicle_external_id = ?1 ORDER BY position"));
    auto diags = QRV_TRY(Statement::prepare(
        c, "SELECT external_id, client_uuid, vehicle_km, vehicle_distance_unit, symptom, conclusion, scanner_codes,"
           " saved_at, created_at, updated_at FROM diagnostics WHERE problem_external_id = ?1 ORDER BY position"));
    problems.bind(1, id);
    while (QRV_TRY(problems.step())) {
        ProblemView p;
        p.external_id = QRV_TRY(problems.text(0));
        p.client_uuid = QRV_TRY(problems.opt_text(1));
        p.label = QRV_TRY(problems.opt_text(2));
        p.status = QRV_TRY(problems.opt_text(3));
        p.created_at = QRV_TRY(problems.opt_text(4));
        p.updated_at = QRV_TRY(problems.opt_text(5));
        p.resolution_notes = QRV_TRY(problems.opt_text(6));
        // One prepared statement serves all the problems. SQLite refuses a new binding on a
        // statement that was stepped and not reset, so the reset must come before the bind.
        diags.reset();
        diags.bind(1, p.external_id);
        while (QRV_TRY(diags.step())) {
            DiagnosticSummary g;
            g.external_id = QRV_TRY(diags.text(0));
            g.client_uuid = QRV_TRY(diags.opt_text(1));
            g.vehicle_km = QRV_TRY(diags.opt_int32(2));
            g.vehicle_distance_unit = QRV_TRY(diags.opt_text(3));
            g.symptom = QRV_TRY(diags.opt_text(4));
            g.conclusion = QRV_TRY(diags.opt_text(5));
            g.scanner_codes = QRV_TRY(diags.opt_text(6));
            g.saved_at = QRV_TRY(diags.opt_text(7));
            g.created_at = QRV_TRY(diags.opt_text(8));
            g.updated_at = QRV_TRY(diags.opt_text(9));
            p.diagnostics.push_back(std::move(g));
        }
        d.problems.push_back(std::move(p));
    }
    return d;
}

std::optional<VehicleDetail> load_vehicle_detail(const SharedConnection& shared, std::string_view id) {
    if (!shared) return std::nullopt;
    // Held across all the queries, so that no other holder of this mutex can change rows between
    // them.
    std::lock_guard lock(shared->mutex);
    auto r = load_vehicle_detail_on(shared->connection, id);
    if (!r) return std::nullopt;
    return std::move(*r);
}

}  // namespace cases::mirror
