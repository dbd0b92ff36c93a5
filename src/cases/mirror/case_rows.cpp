/*
 * Files a case into the vehicle, problem and diagnostic tables of the mirror. The steps run in
 * that order because each needs the id the one before returned, and the vehicle's problem count is
 * taken last. Every step looks for an existing row before inserting, and new rows get ids derived
 * from client uuids, so filing the same case again finds its rows instead of doubling them. All of
 * it runs in one transaction with one value of `now`.
 */
#include "cases/mirror/case_rows.hpp"

#include <chrono>

#include "cases/plate.hpp"
#include "util/result.hpp"
#include "util/rfc3339.hpp"

namespace cases::mirror {
namespace {

// First column of the first row, or none when there is no row.
util::Result<std::optional<std::string>> first_id(MirrorConnection& c, const char* sql, std::string_view key) {
    auto st = QRV_TRY(Statement::prepare(c, sql));
    st.bind(1, key);
    // No row is a successful, empty result; only a failing statement is an error. The callers rely
    // on this difference to decide whether to insert.
    if (!QRV_TRY(st.step())) return std::nullopt;
    return std::optional<std::string>(QRV_TRY(st.text(0)));
}

// The vehicle of the case: an existing row with its normalised plate, else the case's own local
// vehicle, reused when an earlier save of this case already created it, else a new row.
util::Result<std::string> find_or_create_vehicle(MirrorConnection& c, const CaseDetail& d, std::string_view created) {
    // `norm` is empty when the case has no plate or nothing is left of it after normalising. The
    // plate lookup is then skipped, as it would otherwise match some other vehicle without a
    // plate.
    const std::string norm = d.plate ? normalize_plate(*d.plate) : std::string();
    if (!norm.empty()) {
        auto found = QRV_TRY(first_id(c, "SELECT external_id FROM vehicles WHERE plate_norm = ?1 LIMIT 1", norm));
        // The vehicle found is used as it stands: the case's make, model and owner are not written
        // to it.
        if (found) return *found;
    }
    const std::string id = "local-v-" + d.client_uuid;
    if (QRV_TRY(first_id(c, "SELECT external_id FROM vehicles WHERE external_id = ?1", id))) return id;
    // `problem_count` starts at 0 and is corrected by the recount at the end of the filing. ?7
    // serves as both creation and update time.
    auto ins = QRV_TRY(Statement::prepare(
        c, "INSERT INTO vehicles (external_id, plate, plate_norm, vehicle_make, vehicle_model, owner_name,"
           " problem_count, created_at, updated_at, detail_synced) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0, ?7, ?7, 1)"));
    ins.bind(1, id).bind(2, d.plate).bind(3, norm).bind(4, d.vehicle_make).bind(5, d.vehicle_model);
    ins.bind(6, d.owner_name).bind(7, created);
    QRV_TRY(ins.run());
    return id;
}

util::Result<std::string> find_or_create_problem(MirrorConnection& c, const CaseDetail& d, const std::string& vehicle,
                                                 std::string_view now, std::string_view created) {
    // Dereferenced without a test: the caller must have made sure that the problem uuid is present
    // and not empty.
    const std::string& puuid = *d.problem_client_uuid;
    auto found = QRV_TRY(first_id(c, "SELECT external_id FROM problems WHERE client_uuid = ?1 LIMIT 1", puuid));
    if (found) {
        // A case without a label leaves the stored label and its update time alone rather than
        // erasing them.
        if (d.problem_label) {
            QRV_TRY(run_statement(c, "UPDATE problems SET label = ?1, updated_at = ?2 WHERE external_id = ?3",
                                  *d.problem_label, now, *found));
        }
        return *found;
    }
    const std::string id = local_problem_id(puuid);
    // The new problem goes to the end of the vehicle's list: after positions 0 and 1 it gets 2.
    // For a vehicle without problems MAX gives NULL, and COALESCE turns that into 0.
    auto ins = QRV_TRY(Statement::prepare(
        c, "INSERT INTO problems (external_id, vehicle_external_id, client_uuid, label, status, created_at, updated_at,"
           " position) VALUES (?1, ?2, ?3, ?4, 'open', ?5, ?5, (SELECT COALESCE(MAX(position) + 1, 0) FROM problems"
           " WHERE vehicle_external_id = ?2))"));
    ins.bind(1, id).bind(2, vehicle).bind(3, puuid).bind(4, d.problem_label).bind(5, created);
    QRV_TRY(ins.run());
    // A vehicle inserted by this filing has the flag already; this sets it on one that was found
    // by its plate as well.
    QRV_TRY(run_statement(c, "UPDATE vehicles SET detail_synced = 1 WHERE external_id = ?1", vehicle));
    return id;
}

// An existing diagnostic takes the case's values and follows the case to the problem it now
// names (at the end of that problem's diagnostics); a new one is appended to the problem.
util::Status upsert_diagnostic(MirrorConnection& c, const CaseDetail& d, const std::string& problem,
                               std::string_view now, std::string_view created) {
    auto found = QRV_TRY(first_id(c, "SELECT external_id FROM diagnostics WHERE client_uuid = ?1 LIMIT 1", d.client_uuid));
    if (found) {
        // The expressions in SET read the row as it was before the UPDATE, so the CASE compares
        // the old problem although `problem_external_id` is assigned in the same statement. Under
        // an unchanged problem the position stays; moved to a problem with diagnostics at 0 and 1,
        // the row gets 2. `saved_at` and `created_at` are not touched.
        auto up = QRV_TRY(Statement::prepare(
            c, "UPDATE diagnostics SET vehicle_km = ?1, vehicle_distance_unit = ?2, symptom = ?3, conclusion = ?4,"
               " scanner_codes = ?5, updated_at = ?6,"
               " position = CASE WHEN problem_external_id = ?8 THEN position ELSE (SELECT COALESCE(MAX(position) + 1, 0)"
               " FROM diagnostics WHERE problem_external_id = ?8) END,"
               " problem_external_id = ?8 WHERE external_id = ?7"));
        up.bind(1, d.vehicle_km).bind(2, d.vehicle_distance_unit).bind(3, d.symptom).bind(4, d.conclusion);
        up.bind(5, d.scanner_codes).bind(6, now).bind(7, *found).bind(8, problem);
        return up.run();
    }
    auto ins = QRV_TRY(Statement::prepare(
        c, "INSERT INTO diagnostics (external_id, problem_external_id, client_uuid, vehicle_km, vehicle_distance_unit,"
           " symptom, conclusion, scanner_codes, saved_at, created_at, updated_at, position) VALUES (?1, ?2, ?3, ?4,"
           " ?5, ?6, ?7, ?8, ?9, ?9, ?9, (SELECT COALESCE(MAX(position) + 1, 0) FROM diagnostics WHERE"
           " problem_external_id = ?2))"));
    // The client uuid is stored beside the local id because the next filing looks the diagnostic
    // up by that uuid, not by the id.
    ins.bind(1, "local-d-" + d.client_uuid).bind(2, problem).bind(3, d.client_uuid).bind(4, d.vehicle_km);
    ins.bind(5, d.vehicle_distance_unit).bind(6, d.symptom).bind(7, d.conclusion).bind(8, d.scanner_codes);
    // ?9 fills `saved_at`, `created_at` and `updated_at`, so a new diagnostic carries the case's
    // creation time in all three.
    ins.bind(9, created);
    return ins.run();
}

}  // namespace

std::string local_problem_id(std::string_view problem_client_uuid) {
    return "local-p-" + std::string(problem_client_uuid);
}

std::string utc_now_text() {
    util::UtcDateTime t = util::UtcDateTime::from_time_point(std::chrono::system_clock::now());
    t.nanoseconds = 0;  // whole seconds: "YYYY-MM-DDThh:mm:ssZ"
    return util::format_rfc3339(t);
}

util::Status upsert_case_rows_at(MirrorConnection& c, const CaseDetail& d, std::string_view now) {
    // A case filed some time after it was made keeps its own creation time in new rows; `now`
    // stands in only when it has none.
    const std::string created = d.created_at ? *d.created_at : std::string(now);
    return in_transaction(c, [&]() -> util::Status {
        const std::string vehicle = QRV_TRY(find_or_create_vehicle(c, d, created));
        // Without a problem uuid the filing ends here successfully with just the vehicle. The
        // recount can be left out, since no problem was added.
        if (!d.problem_client_uuid || d.problem_client_uuid->empty()) return {};
        const std::string problem = QRV_TRY(find_or_create_problem(c, d, vehicle, now, created));
        QRV_TRY(upsert_diagnostic(c, d, problem, now, created));
        // Counting the rows afresh, instead of adding one, keeps the number right when the same
        // case is filed repeatedly.
        return run_statement(c,
                             "UPDATE vehicles SET problem_count = (SELECT COUNT(*) FROM problems WHERE"
                             " vehicle_external_id = ?1), updated_at = ?2 WHERE external_id = ?1",
                             vehicle, now);
    });
}

util::Status upsert_case_rows(MirrorConnection& c, const CaseDetail& d) {
    return upsert_case_rows_at(c, d, utc_now_text());
}

void upsert_case_rows_locked(const SharedConnection& shared, const CaseDetail& d) {
    if (!shared) return;
    std::lock_guard lock(shared->mutex);
    (void)upsert_case_rows(shared->connection, d);
}

}  // namespace cases::mirror
