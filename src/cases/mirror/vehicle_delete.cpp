/*
 * Deletes one vehicle from the bottom up: its diagnostics, its problems, then its own row, with
 * the diagnostics found through problem rows that still exist. The cascade runs these steps inside
 * a transaction, while a caller of the rows version brings its own.
 */
#include "cases/mirror/vehicle_delete.hpp"

#include "cases/mirror/diagnostics_gone.hpp"
#include "util/result.hpp"

namespace cases::mirror {

util::Status delete_vehicle_rows(MirrorConnection& c, std::string_view id, CaseRecords records) {
    // Diagnostics first: they are found through the problem rows deleted next.
    constexpr std::string_view kDiagnostics =
        "problem_external_id IN (SELECT external_id FROM problems WHERE vehicle_external_id = ?1)";
    if (records == CaseRecords::Kept) {
        QRV_TRY(run_statement(c, "DELETE FROM diagnostics WHERE " + std::string(kDiagnostics), id));
    } else {
        QRV_TRY(delete_diagnostics_noted(c, kDiagnostics, id));
    }
    QRV_TRY(run_statement(c, "DELETE FROM problems WHERE vehicle_external_id = ?1", id));
    QRV_TRY(run_statement(c, "DELETE FROM vehicles WHERE external_id = ?1", id));
    // Reached once all three deletes have succeeded; with Kept the case records stay as they are.
    if (records == CaseRecords::Kept) return {};
    return drop_case_records_left_without_diagnostic(c);
}

util::Status delete_vehicle_cascade(MirrorConnection& c, std::string_view id, CaseRecords records) {
    return in_transaction(c, [&]() -> util::Status { return delete_vehicle_rows(c, id, records); });
}

}  // namespace cases::mirror
