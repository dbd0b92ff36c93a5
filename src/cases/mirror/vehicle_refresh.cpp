/*
 * Brings the vehicle table in line with a downloaded list in one transaction: an optional prune,
 * the upsert, the fold of local vehicles, then the cleanup of case records. The prune gathers the
 * ids to keep in a temp table and deletes what hangs on other vehicles, diagnostics before
 * problems before vehicles.
 */
#include "cases/mirror/vehicle_refresh.hpp"

#include "cases/mirror/diagnostics_gone.hpp"
#include "cases/mirror/vehicle_list.hpp"

namespace cases::mirror {
namespace {

util::Status prune_unlisted(MirrorConnection& c, const std::vector<VehicleSummary>& server,
                           const std::vector<std::string>& kept) {
    // A temp table lives as long as its connection, so one from an earlier refresh may still be
    // there; the DELETE makes sure the prune starts from an empty set.
    QRV_TRY(c.exec("CREATE TEMP TABLE IF NOT EXISTS _keep_vehicles (external_id TEXT PRIMARY KEY);"
                   " DELETE FROM _keep_vehicles;"));
    // The same id may come from the list, from kept and from the queries below; OR IGNORE lets the
    // repeats pass instead of failing on the primary key.
    auto insert = QRV_TRY(Statement::prepare(c, "INSERT OR IGNORE INTO _keep_vehicles(external_id) VALUES (?1)"));
    for (const VehicleSummary& v : server) {
        insert.bind(1, v.external_id);
        QRV_TRY(insert.run());
        insert.reset();
    }
    for (const std::string& id : kept) {
        insert.bind(1, id);
        QRV_TRY(insert.run());
        insert.reset();
    }
    QRV_TRY(run_statement(c, "INSERT OR IGNORE INTO _keep_vehicles(external_id) SELECT external_id FROM vehicles"
                             " WHERE external_id LIKE ?1",
                          kLocalIdPattern));
    // Work made here and not yet delivered keeps its vehicle.
    QRV_TRY(run_statement(c, "INSERT OR IGNORE INTO _keep_vehicles(external_id) SELECT vehicle_external_id FROM problems"
                             " WHERE external_id LIKE ?1 OR external_id IN (SELECT problem_external_id FROM diagnostics"
                             " WHERE external_id LIKE ?1)",
                          kLocalIdPattern));
    // Has to precede the delete of the problems, whose rows lead from a diagnostic to its vehicle.
    QRV_TRY(delete_diagnostics_noted(c, "problem_external_id IN (SELECT external_id FROM problems WHERE"
                                        " vehicle_external_id NOT IN (SELECT external_id FROM _keep_vehicles))"));
    QRV_TRY(c.exec("DELETE FROM problems WHERE vehicle_external_id NOT IN (SELECT external_id FROM _keep_vehicles);"
                   " DELETE FROM vehicles WHERE external_id NOT IN (SELECT external_id FROM _keep_vehicles);"));
    return {};
}

}  // namespace

util::Status refresh_vehicle_table(MirrorConnection& c, const std::vector<VehicleSummary>& server, bool prune,
                                   const std::vector<std::string>& kept) {
    return in_transaction(c, [&]() -> util::Status {
        // With prune set and an empty list, what remains is the local vehicles, those with local
        // work and those named in kept.
        if (prune) QRV_TRY(prune_unlisted(c, server, kept));
        QRV_TRY(upsert_vehicle(c, server));
        if (prune) QRV_TRY(c.exec("DELETE FROM _keep_vehicles"));
        // Follows the upsert so that a server vehicle listed for the first time already has a row
        // to take over a local one's problems.
        QRV_TRY(merge_local_vehicles(c));
        // The prune is the one step here that deletes diagnostics, so without it there is nothing
        // to clean up.
        if (prune) QRV_TRY(drop_case_records_left_without_diagnostic(c));
        return {};
    });
}

}  // namespace cases::mirror
