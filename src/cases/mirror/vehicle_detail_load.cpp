#include "cases/mirror/vehicle_detail.hpp"
#include "cases/try.hpp"

namespace cases::mirror {

util::Result<std::optional<VehicleDetail>> load_vehicle_detail_on(MirrorConnection& c, std::string_view id) {
    auto v = CASES_TRY(Statement::prepare(
        c, "SELECT external_id, plate, vehicle_make, vehicle_model, vehicle_year, owner_name FROM vehicles"
           " WHERE external_id = ?1 AND detail_synced = 1"));
    v.bind(1, id);
    if (!CASES_TRY(v.step())) return std::nullopt;
    VehicleDetail d;
    d.external_id = CASES_TRY(v.text(0));
    d.plate = CASES_TRY(v.opt_text(1));
    d.vehicle_make = CASES_TRY(v.opt_text(2));
    d.vehicle_model = CASES_TRY(v.opt_text(3));
    d.vehicle_year = CASES_TRY(v.opt_int32(4));
    d.owner_name = CASES_TRY(v.opt_text(5));

    auto problems = CASES_TRY(Statement::prepare(
        c, "SELECT external_id, client_uuid, label, status, created_at, updated_at, resolution_notes FROM problems"
           " WHERE vehicle_external_id = ?1 ORDER BY position"));
    auto diags = CASES_TRY(Statement::prepare(
        c, "SELECT external_id, client_uuid, vehicle_km, vehicle_distance_unit, symptom, conclusion, scanner_codes,"
           " saved_at, created_at, updated_at FROM diagnostics WHERE problem_external_id = ?1 ORDER BY position"));
    problems.bind(1, id);
    while (CASES_TRY(problems.step())) {
        ProblemView p;
        p.external_id = CASES_TRY(problems.text(0));
        p.client_uuid = CASES_TRY(problems.opt_text(1));
        p.label = CASES_TRY(problems.opt_text(2));
        p.status = CASES_TRY(problems.opt_text(3));
        p.created_at = CASES_TRY(problems.opt_text(4));
        p.updated_at = CASES_TRY(problems.opt_text(5));
        p.resolution_notes = CASES_TRY(problems.opt_text(6));
        diags.reset();
        diags.bind(1, p.external_id);
        while (CASES_TRY(diags.step())) {
            DiagnosticSummary g;
            g.external_id = CASES_TRY(diags.text(0));
            g.client_uuid = CASES_TRY(diags.opt_text(1));
            g.vehicle_km = CASES_TRY(diags.opt_int32(2));
            g.vehicle_distance_unit = CASES_TRY(diags.opt_text(3));
            g.symptom = CASES_TRY(diags.opt_text(4));
            g.conclusion = CASES_TRY(diags.opt_text(5));
            g.scanner_codes = CASES_TRY(diags.opt_text(6));
            g.saved_at = CASES_TRY(diags.opt_text(7));
            g.created_at = CASES_TRY(diags.opt_text(8));
            g.updated_at = CASES_TRY(diags.opt_text(9));
            p.diagnostics.push_back(std::move(g));
        }
        d.problems.push_back(std::move(p));
    }
    return d;
}

std::optional<VehicleDetail> load_vehicle_detail(const SharedConnection& shared, std::string_view id) {
    if (!shared) return std::nullopt;
    std::lock_guard lock(shared->mutex);
    auto r = load_vehicle_detail_on(shared->connection, id);
    if (!r) return std::nullopt;
    return std::move(*r);
}

}  // namespace cases::mirror
