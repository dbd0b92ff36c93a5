/*
 * Keeps a side table saying which problem statuses came from a backup or the cloud, and uses it to
 * decide whether a cloud status may replace the one in the row. A missing record or table means
 * the user's status, which the cloud does not overwrite here. The table is looked for before
 * statements that name it are prepared, since SQLite cannot prepare against a missing table.
 * Functions that set a status wrap row and record in one write transaction; the recording and
 * forgetting ones join the caller's.
 */
#include "cases/mirror/status_origin.hpp"

namespace cases::mirror {
namespace {

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS problem_status_origin (problem_client_uuid TEXT PRIMARY KEY, origin TEXT NOT NULL)";

constexpr const char* kSelectOrigin = "SELECT origin FROM problem_status_origin WHERE problem_client_uuid = ?1";

// A record is written as an update, else an insert: an INSERT OR REPLACE (which may abort after
// deleting the row it replaces) has SQLite copy each page it changes into a statement journal
// first, encrypted, several page encryptions a record where the insert of a new one needs none.
constexpr const char* kUpdateOrigin = "UPDATE problem_status_origin SET origin = ?2 WHERE problem_client_uuid = ?1";
constexpr const char* kInsertOrigin = "INSERT INTO problem_status_origin (problem_client_uuid, origin) VALUES (?1, ?2)";

constexpr const char* kDeleteOrigin = "DELETE FROM problem_status_origin WHERE problem_client_uuid = ?1";

// These texts are stored in the records: after a change here, existing records would match neither
// and read as the user's.
constexpr std::string_view kBackup = "backup";
constexpr std::string_view kCloud = "cloud";

util::Result<bool> has_table(MirrorConnection& c) {
    auto st = QRV_TRY(Statement::prepare(
        c, "SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'problem_status_origin')"));
    if (!QRV_TRY(st.step())) return false;
    return QRV_TRY(st.int64(0)) != 0;
}

// The record of the problem forgotten; nothing to do without the table.
util::Status forget_on(MirrorConnection& c, std::string_view problem_client_uuid) {
    if (!QRV_TRY(has_table(c))) return {};
    return run_statement(c, kDeleteOrigin, problem_client_uuid);
}

// Resets first, so one statement serves many problems. An unknown origin text counts as User,
// which keeps the row's status from being replaced by the cloud's.
util::Result<StatusOrigin> origin_of(Statement& st, std::string_view problem_client_uuid) {
    st.reset();
    st.bind(1, problem_client_uuid);
    if (!QRV_TRY(st.step())) return StatusOrigin::User;
    const std::string origin = QRV_TRY(st.text(0));
    if (origin == kBackup) return StatusOrigin::Backup;
    if (origin == kCloud) return StatusOrigin::Cloud;
    return StatusOrigin::User;
}

}  // namespace

util::Status record_status_origin_on(MirrorConnection& c, std::string_view problem_client_uuid, StatusOrigin origin) {
    return record_status_origins_on(c, {{std::string(problem_client_uuid), origin}});
}

util::Status record_status_origins_on(MirrorConnection& c, const std::vector<ProblemStatusOrigin>& origins) {
    if (origins.empty()) return {};
    // The user's status has no record: with no table there is none to forget.
    bool table = QRV_TRY(has_table(c));
    // Prepared only when an origin needs them: update and insert cannot be prepared before the
    // table exists, and a list of User origins alone must not create it.
    std::optional<Statement> update;
    std::optional<Statement> insert;
    std::optional<Statement> forget;
    for (const ProblemStatusOrigin& o : origins) {
        if (o.origin == StatusOrigin::User) {
            // `table` follows the loop: without a table at the start, User a, Backup b, User b
            // skips a, creates the table and inserts b, then deletes b's record.
            if (!table) continue;
            if (!forget) forget.emplace(QRV_TRY(Statement::prepare(c, kDeleteOrigin)));
            forget->reset();
            forget->bind(1, o.problem_client_uuid);
            QRV_TRY(forget->run());
            continue;
        }
        // `insert` stands for the pair, as both statements are prepared together and a failure
        // leaves the function.
        if (!insert) {
            if (!table) QRV_TRY(c.exec(kCreateTable));
            table = true;
            update.emplace(QRV_TRY(Statement::prepare(c, kUpdateOrigin)));
            insert.emplace(QRV_TRY(Statement::prepare(c, kInsertOrigin)));
        }
        const std::string_view origin = o.origin == StatusOrigin::Backup ? kBackup : kCloud;
        update->reset();
        update->bind(1, o.problem_client_uuid).bind(2, origin);
        // Both statements are bound before the call, because which one does the writing is settled
        // inside it.
        insert->reset();
        insert->bind(1, o.problem_client_uuid).bind(2, origin);
        QRV_TRY(update_then_insert(c, *update, *insert));
    }
    return {};
}

util::Status forget_status_origins_on(MirrorConnection& c) {
    if (!QRV_TRY(has_table(c))) return {};
    return c.exec("DELETE FROM problem_status_origin");
}

util::Status set_problem_status_on(MirrorConnection& c, std::string_view problem_external_id, std::string_view status,
                                   const std::optional<std::string>& notes) {
    // Row and record change together. If the new status were kept with an old Backup record,
    // take_cloud_status_on would later replace the user's choice.
    return in_write_transaction(c, [&]() -> util::Status {
        QRV_TRY(run_statement(c, "UPDATE problems SET status = ?1, resolution_notes = ?2 WHERE external_id = ?3", status,
                              notes, problem_external_id));
        auto uuid = QRV_TRY(Statement::prepare(c, "SELECT client_uuid FROM problems WHERE external_id = ?1"));
        uuid.bind(1, problem_external_id);
        if (!QRV_TRY(uuid.step())) return {};
        // Records are keyed by client uuid, so a row without one has no record to forget.
        if (const auto id = QRV_TRY(uuid.opt_text(0))) return forget_on(c, *id);
        return {};
    });
}

util::Result<bool> take_cloud_status_on(MirrorConnection& c, std::string_view problem_client_uuid,
                                        const std::optional<std::string>& status,
                                        const std::optional<std::string>& notes) {
    bool taken = false;
    // The origin is checked inside the write transaction, so no other connection can set a status
    // between the check and the update.
    QRV_TRY(in_write_transaction(c, [&]() -> util::Status {
        if (!QRV_TRY(has_table(c))) return {};
        auto st = QRV_TRY(Statement::prepare(c, kSelectOrigin));
        // Only Backup gives way. A problem already marked Cloud is left alone too, so a second
        // call after a successful one returns false and changes nothing.
        if (QRV_TRY(origin_of(st, problem_client_uuid)) != StatusOrigin::Backup) return {};
        QRV_TRY(run_statement(c, "UPDATE problems SET status = ?1, resolution_notes = ?2 WHERE client_uuid = ?3", status,
                              notes, problem_client_uuid));
        QRV_TRY(record_status_origin_on(c, problem_client_uuid, StatusOrigin::Cloud));
        // Set last, once row and record are both written; an error before it, or in the
        // transaction itself, returns in place of the flag.
        taken = true;
        return {};
    }));
    return taken;
}

util::Result<std::vector<RestoredProblem>> restored_problems_on(MirrorConnection& c) {
    std::vector<RestoredProblem> out;
    if (!QRV_TRY(has_table(c))) return out;
    // EXISTS rather than a join keeps a problem with three waiting cases to one result instead of
    // three. A case waits while its case_details row has no external_id, and the problem's own id
    // must still be a local one. The left join leaves the plate empty when the vehicle has no row.
    auto st = QRV_TRY(Statement::prepare(
        c, "SELECT p.client_uuid, p.vehicle_external_id, v.plate FROM problem_status_origin o JOIN problems p ON"
           " p.client_uuid = o.problem_client_uuid LEFT JOIN vehicles v ON v.external_id = p.vehicle_external_id"
           " WHERE o.origin = ?1 AND p.external_id LIKE ?2 AND EXISTS (SELECT 1 FROM diagnostics d JOIN case_details k"
           " ON k.case_client_uuid = d.client_uuid WHERE d.problem_external_id = p.external_id AND k.external_id IS NULL)"));
    st.bind(1, kBackup).bind(2, kLocalIdPattern);
    while (QRV_TRY(st.step())) {
        out.push_back({QRV_TRY(st.text(0)), QRV_TRY(st.text(1)), QRV_TRY(st.opt_text(2))});
    }
    return out;
}

StatusOrigin StatusOriginLookup::of(std::string_view problem_client_uuid) {
    if (no_table_) return StatusOrigin::User;
    if (!st_) {
        if (!has_table(c_).value_or(false)) {
            // Remembered for the object's lifetime, also when the table check itself fails: a
            // table created later is not noticed, so a new lookup is needed after the first
            // record.
            no_table_ = true;
            return StatusOrigin::User;
        }
        auto st = Statement::prepare(c_, kSelectOrigin);
        // Unlike a missing table, a failed prepare is not remembered, and the next call tries
        // again.
        if (!st) return StatusOrigin::User;
        st_.emplace(std::move(*st));
    }
    return origin_of(*st_, problem_client_uuid).value_or(StatusOrigin::User);
}

}  // namespace cases::mirror
