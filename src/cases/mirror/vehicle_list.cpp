/*
 * Lists, writes and folds the rows of the vehicles table, with plate_norm as the link between the
 * three. The upsert derives it from the plate with normalize_plate, the query compares a filter
 * normalised the same way with it, and the merge joins local and server vehicles on it. The merge
 * therefore depends on the rows having been written with that same normalisation.
 */
#include "cases/mirror/vehicle_list.hpp"

#include <string>
#include <unordered_set>
#include <utility>

#include "cases/plate.hpp"
#include "cases/text_trim.hpp"
#include "util/result.hpp"

namespace cases::mirror {
namespace {

constexpr const char* kSelectVehicles =
    "SELECT external_id, plate, vehicle_make, vehicle_model, vehicle_year, owner_name, problem_count, created_at,"
    " updated_at FROM vehicles";

}  // namespace

util::Result<std::vector<VehicleSummary>> query_vehicles(MirrorConnection& c, std::optional<std::string_view> filter) {
    std::optional<std::string> norm;
    if (filter) {
        std::string_view trimmed = trim_white_space(*filter);
        if (!trimmed.empty()) norm = normalize_plate(trimmed);
    }
    std::string sql = kSelectVehicles;
    // norm decides both the placeholder here and the bind below. The two must change together,
    // since without the WHERE clause there is no ?1 to bind.
    sql += norm ? " WHERE plate_norm = ?1 ORDER BY plate" : " ORDER BY plate";
    auto st = QRV_TRY(Statement::prepare(c, sql));
    if (norm) st.bind(1, *norm);

    std::vector<VehicleSummary> out;
    while (QRV_TRY(st.step())) {
        VehicleSummary v;
        v.external_id = QRV_TRY(st.text(0));
        v.plate = QRV_TRY(st.opt_text(1));
        v.vehicle_make = QRV_TRY(st.opt_text(2));
        v.vehicle_model = QRV_TRY(st.opt_text(3));
        v.vehicle_year = QRV_TRY(st.opt_int32(4));
        v.owner_name = QRV_TRY(st.opt_text(5));
        v.problem_count = static_cast<uint32_t>(QRV_TRY(st.int64(6)));  // low 32 bits
        v.created_at = QRV_TRY(st.opt_text(7));
        v.updated_at = QRV_TRY(st.opt_text(8));
        out.push_back(std::move(v));
    }
    return out;
}

std::vector<VehicleSummary> list_vehicles(const SharedConnection& shared, std::optional<std::string_view> filter) {
    if (!shared) return {};
    std::lock_guard lock(shared->mutex);
    auto r = query_vehicles(shared->connection, filter);
    if (!r) return {};
    return std::move(*r);
}

// A failure part way leaves the vehicles before it written, unless the caller's transaction rolls
// them back.
util::Status upsert_vehicle(MirrorConnection& c, const std::vector<VehicleSummary>& vehicles) {
    // detail_synced is left out on purpose of both statements, as the list does not carry it.
    // INSERT OR REPLACE would not do here: it deletes the old row, and the flag would go with it.
    auto update = QRV_TRY(Statement::prepare(
        c, "UPDATE vehicles SET plate = ?2, plate_norm = ?3, vehicle_make = ?4, vehicle_model = ?5, vehicle_year = ?6,"
           " owner_name = ?7, problem_count = ?8, created_at = ?9, updated_at = ?10 WHERE external_id = ?1"));
    auto insert = QRV_TRY(Statement::prepare(
        c, "INSERT INTO vehicles (external_id, plate, plate_norm, vehicle_make, vehicle_model, vehicle_year,"
           " owner_name, problem_count, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"));
    for (const VehicleSummary& v : vehicles) {
        std::optional<std::string> norm;
        // A vehicle without a plate gets a NULL plate_norm, which keeps it out of filtered lists
        // and out of the merge.
        if (v.plate) norm = normalize_plate(*v.plate);
        // Both statements number their parameters alike, ?1 to ?10, so one chain of binds serves
        // either. A new column has to take the same number in both.
        for (Statement* s : {&update, &insert}) {
            s->reset();
            s->bind(1, v.external_id).bind(2, v.plate).bind(3, norm).bind(4, v.vehicle_make).bind(5, v.vehicle_model);
            s->bind(6, v.vehicle_year).bind(7, v.owner_name).bind(8, static_cast<int64_t>(v.problem_count));
            s->bind(9, v.created_at).bind(10, v.updated_at);
        }
        QRV_TRY(update_then_insert(c, update, insert));
    }
    return {};
}

util::Status merge_local_vehicles(MirrorConnection& c) {
    // The pairs are collected first and the query leaves its scope before the loop starts, so the
    // join is not still being read while its rows are updated and deleted.
    std::vector<std::pair<std::string, std::string>> pairs;
    {
        // The test for the empty string matters: two vehicles whose plates both normalise to
        // nothing would otherwise count as the same vehicle.
        auto q = QRV_TRY(Statement::prepare(
            c, "SELECT l.external_id, r.external_id FROM vehicles l JOIN vehicles r ON l.plate_norm = r.plate_norm"
               " WHERE l.external_id LIKE ?1 AND r.external_id NOT LIKE ?1 AND l.plate_norm IS NOT NULL"
               " AND l.plate_norm != ''"));
        q.bind(1, kLocalIdPattern);
        while (QRV_TRY(q.step())) pairs.emplace_back(QRV_TRY(q.text(0)), QRV_TRY(q.text(1)));
    }
    auto move = QRV_TRY(Statement::prepare(c, "UPDATE problems SET vehicle_external_id = ?1 WHERE vehicle_external_id = ?2"));
    // Must run after the move, so that the count includes the problems just taken over, and before
    // the drop, because it reads the local row's flag. A server flag of 0 and a local flag of 1
    // give 1. With the local row gone the subquery would be NULL, and so would MAX.
    auto flag = QRV_TRY(Statement::prepare(
        c, "UPDATE vehicles SET detail_synced = MAX(detail_synced, (SELECT detail_synced FROM vehicles WHERE"
           " external_id = ?2)), problem_count = (SELECT COUNT(*) FROM problems WHERE vehicle_external_id = ?1)"
           " WHERE external_id = ?1"));
    auto drop = QRV_TRY(Statement::prepare(c, "DELETE FROM vehicles WHERE external_id = ?1"));
    // A local vehicle whose plate matches several server vehicles is folded into the first of
    // them only; its later pairs would find the local row gone.
    std::unordered_set<std::string> folded;
    for (const auto& [local, server] : pairs) {
        // With one local row L and servers A and B the pairs are (L, A) and (L, B); the second
        // insert reports a duplicate and B is left untouched. The query sets no order, so which
        // server comes first is open.
        if (!folded.insert(local).second) continue;
        move.reset();
        move.bind(1, server).bind(2, local);
        QRV_TRY(move.run());
        flag.reset();
        flag.bind(1, server).bind(2, local);
        QRV_TRY(flag.run());
        drop.reset();
        drop.bind(1, local);
        QRV_TRY(drop.run());
    }
    return {};
}

}  // namespace cases::mirror
