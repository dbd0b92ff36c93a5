/*
 * Reads the mirror's diagnostics joined to their problems in two directions: from a case's client
 * uuid to its row and vehicle, and from vehicles with server ids to the cases under them. The
 * first keeps its statement between calls, so each call resets it before binding; the second
 * prepares its own and walks all rows. Failures to prepare or step go to the caller.
 */
#include "cases/mirror/filed_diagnostics.hpp"

namespace cases::mirror {

util::Result<std::optional<FiledDiagnostic>> FiledDiagnosticLookup::of_case(const DiagnosticSummary& listed,
                                                                            std::string_view client_uuid,
                                                                            std::string_view vehicle_external_id) {
    // `IS` gives 0 or 1 even for a NULL vehicle, so with rows under A and B and ?2 = B, B's row
    // sorts first. The left join keeps a diagnostic whose problem row is missing.
    if (!st_) {
        st_.emplace(QRV_TRY(Statement::prepare(
            c_, "SELECT d.vehicle_km, d.vehicle_distance_unit, d.symptom, d.conclusion, d.scanner_codes,"
                " d.saved_at, d.created_at, d.updated_at, p.vehicle_external_id FROM diagnostics d"
                " LEFT JOIN problems p ON p.external_id = d.problem_external_id WHERE d.client_uuid = ?1"
                " ORDER BY (p.vehicle_external_id IS ?2) DESC LIMIT 1")));
    }
    st_->reset();
    st_->bind(1, client_uuid).bind(2, vehicle_external_id);
    if (!QRV_TRY(st_->step())) {
        st_->reset();
        return std::optional<FiledDiagnostic>();
    }
    FiledDiagnostic out{.summary = listed};
    DiagnosticSummary& g = out.summary;
    // value_or steps in only when the read fails; a NULL column reads as an empty optional and
    // replaces the listed value.
    g.vehicle_km = st_->opt_int32(0).value_or(g.vehicle_km);
    g.vehicle_distance_unit = st_->opt_text(1).value_or(g.vehicle_distance_unit);
    g.symptom = st_->opt_text(2).value_or(g.symptom);
    g.conclusion = st_->opt_text(3).value_or(g.conclusion);
    g.scanner_codes = st_->opt_text(4).value_or(g.scanner_codes);
    g.saved_at = st_->opt_text(5).value_or(g.saved_at);
    g.created_at = st_->opt_text(6).value_or(g.created_at);
    g.updated_at = st_->opt_text(7).value_or(g.updated_at);
    // Read while the statement is still on its row, but unwrapped after the reset, so a failed
    // read also returns with the statement reset.
    auto vehicle = st_->opt_text(8);
    st_->reset();
    out.vehicle_external_id = QRV_TRY(std::move(vehicle));
    return std::optional<FiledDiagnostic>(std::move(out));
}

util::Result<std::vector<ServerFiledCase>> cases_under_server_vehicles(MirrorConnection& c) {
    auto st = QRV_TRY(Statement::prepare(
        c, "SELECT p.vehicle_external_id, d.client_uuid, d.external_id FROM diagnostics d JOIN problems p ON"
           " p.external_id = d.problem_external_id WHERE p.vehicle_external_id NOT LIKE ?1"));
    st.bind(1, kLocalIdPattern);
    std::vector<ServerFiledCase> out;
    while (QRV_TRY(st.step())) {
        auto vehicle = st.text(0);
        if (!vehicle) continue;
        // The inner value_or covers a failed read, the outer one a NULL.
        out.push_back({std::move(*vehicle), st.opt_text(1).value_or(std::nullopt).value_or(""), st.text(2).value_or("")});
    }
    return out;
}

}  // namespace cases::mirror
