/*
 * Reads and changes the `case_details` table, where a case is one JSON text plus a server id
 * column. A change reads the stored record, lays the current row values over it, lets the caller's
 * function edit it and writes it back, then brings the diagnostic row into line, all in one write
 * transaction. The server id can also be read, cleared or restored alone, without touching the
 * JSON. Functions ending in `_locked` take the shared connection's mutex and drop errors.
 */
#include "cases/mirror/case_details.hpp"

#include <chrono>

#include "cases/mirror/case_rows.hpp"
#include "cases/mirror/edited_case.hpp"
#include "cases/mirror/open.hpp"

namespace cases::mirror {
namespace {

// Wall clock time in whole seconds. `updated_at` in `case_details` holds this number, unlike the
// RFC 3339 texts that the vehicle, problem and diagnostic rows carry.
int64_t unix_seconds_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

const char* filter_statement(CaseDetailFilter f) {
    switch (f) {
        case CaseDetailFilter::All: return "SELECT detail_json, external_id FROM case_details";
        case CaseDetailFilter::WithoutServer:
            return "SELECT detail_json, external_id FROM case_details WHERE external_id IS NULL";
        case CaseDetailFilter::WithServer:
            return "SELECT detail_json, external_id FROM case_details WHERE external_id IS NOT NULL";
    }
    // Reached only by a value outside the enum. `WHERE 0` matches no row, so such a filter loads
    // nothing rather than everything.
    return "SELECT detail_json, external_id FROM case_details WHERE 0";
}

// The stored record of a case: nothing when there is none or its JSON does not read (it is then
// replaced); an error when the mirror cannot be read.
util::Result<std::optional<CaseDetail>> stored_detail(MirrorConnection& c, std::string_view case_client_uuid) {
    auto st = QRV_TRY(Statement::prepare(c, "SELECT detail_json, external_id FROM case_details WHERE case_client_uuid = ?1"));
    st.bind(1, case_client_uuid);
    if (!QRV_TRY(st.step())) return std::optional<CaseDetail>();
    auto json = st.text(0);
    auto external = st.opt_text(1);
    // `!external` means the column could not be read; a NULL column is a successful read holding
    // an empty optional, and is handled below.
    if (!json || !external) return std::optional<CaseDetail>();
    auto detail = CaseDetail::from_json(*json);
    if (!detail) return std::optional<CaseDetail>();
    if (*external) detail->external_id = **external;
    return std::optional<CaseDetail>(std::move(*detail));
}

// The stored record as the user last left it: with the vehicle and problem fields its rows hold
// now. A rename or a vehicle edit made since the case was saved changed only the rows, and the
// rows filed again from the bare record would take the fields it was saved with back.
util::Result<std::optional<CaseDetail>> edited_detail(MirrorConnection& c, std::string_view case_client_uuid) {
    auto stored = QRV_TRY(stored_detail(c, case_client_uuid));
    if (!stored) return stored;
    // The lookup gives the record with the row values laid over it. When it finds nothing, the
    // stored record is handed on as it is.
    if (auto edited = EditedCaseLookup(c, EditedCaseLookup::Key::ClientUuid).by_id(case_client_uuid)) {
        return std::optional<CaseDetail>(std::move(edited->detail));
    }
    return stored;
}

// The diagnostic row the record is read with (edited_case.hpp) takes the odometer, unit and
// texts of the record just written: the rows and the record tell the same version, whichever a
// reader takes them from. A case without such a row changes nothing.
util::Status follow_record_in_diagnostic_row(MirrorConnection& c, const CaseDetail& written) {
    // The row is found through the server id in `case_details` or through the case's own uuid. The
    // test against '' keeps an empty uuid from matching diagnostics that have none. When the inner
    // SELECT finds nothing it yields NULL, `rowid = NULL` matches no row, and the statement still
    // succeeds.
    return run_statement(
        c,
        "UPDATE diagnostics SET vehicle_km = ?1, vehicle_distance_unit = ?2, symptom = ?3, conclusion = ?4,"
        " scanner_codes = ?5 WHERE rowid = (SELECT d.rowid FROM diagnostics d JOIN problems q ON q.external_id ="
        " d.problem_external_id WHERE d.external_id = (SELECT external_id FROM case_details WHERE case_client_uuid"
        " = ?6) OR (d.client_uuid = ?6 AND d.client_uuid <> '') LIMIT 1)",
        written.vehicle_km, written.vehicle_distance_unit, written.symptom, written.conclusion, written.scanner_codes,
        written.client_uuid);
}

}  // namespace

util::Result<CaseDetail> change_case_detail(MirrorConnection& c, std::string_view case_client_uuid,
                                            const CaseDetailChange& change, CaseRows rows) {
    // Declared outside the lambda so that the record outlives the transaction; it is returned only
    // once the transaction has succeeded.
    CaseDetail written;
    QRV_TRY_CTX(in_write_transaction(c,
                                     [&]() -> util::Status {
                                         written = change(QRV_TRY(edited_detail(c, case_client_uuid)));
                                         // The uuid asked for replaces whatever `change` returned,
                                         // so the write goes to the same row that was read.
                                         written.client_uuid = std::string(case_client_uuid);
                                         QRV_TRY(upsert_case_detail(c, written));
                                         // The rows are filed after the record, and a failure here
                                         // is discarded so that it does not undo the record
                                         // written just above.
                                         if (rows == CaseRows::Refile) (void)upsert_case_rows(c, written);
                                         // Has to come last: it finds its row through the
                                         // `case_details` row written above, and the diagnostic
                                         // row may have been created only by the refiling.
                                         QRV_TRY(follow_record_in_diagnostic_row(c, written));
                                         return {};
                                     }),
                "change case detail");
    return written;
}

void change_case_detail_locked(const SharedConnection& shared, std::string_view case_client_uuid,
                               const CaseDetailChange& change, CaseRows rows) {
    if (!shared) return;
    // The mutex is held for the whole transaction, including the call of `change`, so a slow
    // `change` keeps other users of the shared connection waiting.
    std::lock_guard lock(shared->mutex);
    (void)change_case_detail(shared->connection, case_client_uuid, change, rows);
}

util::Status upsert_case_detail(MirrorConnection& c, const CaseDetail& detail) {
    const std::string json = detail.to_json();
    const int64_t now = unix_seconds_now();
    std::optional<std::string> external;
    // An empty id is bound as NULL, which is what makes COALESCE in the UPDATE keep the old one:
    // with "s1" stored and an empty id in the detail, "s1" stays. On an INSERT the column becomes
    // NULL and the case counts as unknown to the server.
    if (!detail.external_id.empty()) external = detail.external_id;

    auto update = QRV_TRY_CTX(
        Statement::prepare(c, "UPDATE case_details SET external_id = COALESCE(?2, external_id), detail_json = ?3,"
                              " updated_at = ?4 WHERE case_client_uuid = ?1"),
        "upsert case detail");
    auto insert = QRV_TRY_CTX(Statement::prepare(c, "INSERT INTO case_details (case_client_uuid, external_id,"
                                                    " detail_json, updated_at) VALUES (?1, ?2, ?3, ?4)"),
                              "upsert case detail");
    // Both statements number their parameters alike, ?1 to ?4, so one loop can bind them. Keep the
    // numbering the same when either text changes.
    for (Statement* s : {&update, &insert}) s->bind(1, detail.client_uuid).bind(2, external).bind(3, json).bind(4, now);
    return util::context(update_then_insert(c, update, insert), "upsert case detail");
}

void upsert_case_detail_locked(const SharedConnection& shared, const CaseDetail& detail) {
    if (!shared) return;
    std::lock_guard lock(shared->mutex);
    (void)upsert_case_detail(shared->connection, detail);
}

// A failed read, an unknown case and a NULL column all give nothing, so a caller cannot conclude
// from an empty result that the case is local-only.
std::optional<std::string> case_external_id_on(MirrorConnection& c, std::string_view case_client_uuid) {
    auto st = Statement::prepare(c, "SELECT external_id FROM case_details WHERE case_client_uuid = ?1");
    if (!st) return std::nullopt;
    st->bind(1, case_client_uuid);
    auto row = st->step();
    if (!row || !*row) return std::nullopt;
    auto id = st->opt_text(0);
    if (!id) return std::nullopt;
    return *id;
}

std::optional<std::string> case_external_id(std::string_view case_client_uuid) {
    auto c = open_mirror();
    if (!c) return std::nullopt;
    return case_external_id_on(*c, case_client_uuid);
}

bool clear_case_external_id_on(MirrorConnection& c, std::string_view case_client_uuid) {
    auto st = run_statement(c, "UPDATE case_details SET external_id = NULL WHERE case_client_uuid = ?1", case_client_uuid);
    // The status is tested first because after a failed statement the change count may still be
    // that of an earlier one.
    return st && c.changes() > 0;
}

// The comparison and the clearing are one statement, so an id that was replaced in the meantime
// survives: clearing "s1" when the column already holds "s2" changes nothing and returns false.
bool clear_case_external_id_on(MirrorConnection& c, std::string_view case_client_uuid, std::string_view external_id) {
    auto st = run_statement(c,
                            "UPDATE case_details SET external_id = NULL WHERE case_client_uuid = ?1"
                            " AND external_id = ?2",
                            case_client_uuid, external_id);
    return st && c.changes() > 0;
}

// The `IS NULL` condition keeps a server id the case has gained since; in that case nothing
// changes and the result is false.
bool restore_case_external_id_on(MirrorConnection& c, std::string_view case_client_uuid, std::string_view external_id) {
    auto st = run_statement(c,
                            "UPDATE case_details SET external_id = ?2 WHERE case_client_uuid = ?1"
                            " AND external_id IS NULL",
                            case_client_uuid, external_id);
    return st && c.changes() > 0;
}

// `visit` runs between two steps of a SELECT that is still open on `c`, so a visitor that writes
// to `case_details` on the same connection can affect which rows the walk still meets.
void visit_case_details_on(MirrorConnection& c, CaseDetailFilter filter, const std::function<void(CaseDetail&&)>& visit) {
    auto st = Statement::prepare(c, filter_statement(filter));
    if (!st) return;
    for (;;) {
        auto row = st->step();
        if (!row || !*row) break;  // a failing step ends the walk with what was read
        auto json = st->text(0);
        auto external = st->opt_text(1);
        // An unreadable row is skipped and the walk goes on, whereas a failing step ends it.
        if (!json || !external) continue;
        auto detail = CaseDetail::from_json(*json);
        if (!detail) continue;
        // The column replaces the id from the JSON even when it is NULL. After a server id has
        // been cleared, the JSON may still hold the old one, and the visitor must see an empty id.
        detail->external_id = external->value_or("");
        visit(std::move(*detail));
    }
}

std::vector<CaseDetail> load_case_details_on(MirrorConnection& c, CaseDetailFilter filter) {
    std::vector<CaseDetail> out;
    visit_case_details_on(c, filter, [&](CaseDetail&& d) { out.push_back(std::move(d)); });
    return out;
}

std::vector<CaseDetail> load_case_details(CaseDetailFilter filter) {
    auto c = open_mirror();
    if (!c) return {};
    return load_case_details_on(*c, filter);
}

}  // namespace cases::mirror
