#include "cases/sync/remote_wipe.hpp"

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cases/cloud_env.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/mirror/case_rows.hpp"
#include "cases/mirror/edited_case.hpp"
#include "cases/mirror/vehicle_delete.hpp"
#include "cases/plate.hpp"
#include "cases/sync/delete_drain.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/media_side.hpp"
#include "cases/sync/push_local.hpp"
#include "cases/sync/vehicle_fetch.hpp"
#include "cases/sync/wipe_batch.hpp"
#include "cases/sync/wipe_mark.hpp"
#include "settings/settings_file.hpp"
#include "settings/store_operations.hpp"
#include "util/background_job.hpp"
#include "util/logging.hpp"

namespace cases::sync {
namespace {

struct VehicleRef {
    std::string external_id;
    std::optional<std::string> plate;
};

// The mirror's server vehicles, standing in for the cloud's list when it cannot be had.
std::vector<VehicleRef> mirror_server_vehicles() {
    std::vector<VehicleRef> out;
    auto db = cloud_env()->open_mirror();
    if (!db) return out;
    auto st = mirror::Statement::prepare(*db, "SELECT external_id, plate FROM vehicles WHERE external_id NOT LIKE ?1");
    if (!st) return out;
    st->bind(1, mirror::kLocalIdPattern);
    for (;;) {
        auto row = st->step();
        if (!row || !*row) break;
        auto id = st->text(0);
        auto plate = st->opt_text(1);
        if (id && plate) out.push_back({std::move(*id), std::move(*plate)});
    }
    return out;
}

// What ties kept cases to vehicles: their normalised plates and the vehicles their diagnostics
// are filed under.
struct KeptCases {
    std::set<std::string> plates;
    std::set<std::string> vehicles;

    void add(const CaseDetail& d) {
        if (d.plate) {
            if (std::string n = normalize_plate(*d.plate); !n.empty()) plates.insert(std::move(n));
        }
        auto db = cloud_env()->open_mirror();
        if (!db) return;
        auto st = mirror::Statement::prepare(
            *db, "SELECT p.vehicle_external_id FROM diagnostics d JOIN problems p ON p.external_id ="
                 " d.problem_external_id WHERE d.external_id = ?1 OR (d.client_uuid = ?2 AND d.client_uuid <> '')");
        if (!st) return;
        st->bind(1, d.external_id).bind(2, d.client_uuid);
        for (;;) {
            auto row = st->step();
            if (!row || !*row) break;
            if (auto v = st->text(0)) vehicles.insert(std::move(*v));
        }
    }

    [[nodiscard]] bool holds(const VehicleRef& v) const {
        if (vehicles.contains(v.external_id)) return true;
        return v.plate && plates.contains(normalize_plate(*v.plate));
    }
};

// A case's rows filed again, under the mirror's write lock from the first read on: a write of
// another window in between (a take-back giving cases their ids back) would fail the upsert.
util::Status file_case_rows(mirror::MirrorConnection& c, const CaseDetail& d) {
    return mirror::in_write_transaction(c, [&] { return mirror::upsert_case_rows(c, d); });
}

// A case filed again after its vehicle's rows went: a problem filed anew takes the status and the
// resolution notes its row had, as it takes the row's label, so that a problem renamed or
// resolved since its diagnostic was saved stays as the user left it. A problem still here keeps
// its own. A case deleted since it was read (in another window) gets no rows.
util::Status refile_edited_case(mirror::MirrorConnection& c, const mirror::EditedCase& e) {
    return mirror::in_write_transaction(c, [&]() -> util::Status {
        auto here = QRV_TRY(mirror::Statement::prepare(c, "SELECT 1 FROM case_details WHERE case_client_uuid = ?1"));
        here.bind(1, e.detail.client_uuid);
        if (!QRV_TRY(here.step())) return {};
        const std::optional<std::string>& problem = e.detail.problem_client_uuid;
        bool fresh = false;
        if (problem && !problem->empty()) {
            auto st = QRV_TRY(mirror::Statement::prepare(c, "SELECT 1 FROM problems WHERE client_uuid = ?1 LIMIT 1"));
            st.bind(1, *problem);
            fresh = !QRV_TRY(st.step());
        }
        QRV_TRY(mirror::upsert_case_rows(c, e.detail));
        if (!fresh || !e.problem || !e.problem->status) return {};
        return mirror::run_statement(c, "UPDATE problems SET status = ?1, resolution_notes = ?2 WHERE client_uuid = ?3",
                                     *e.problem->status, e.problem->resolution_notes, *problem);
    });
}

}  // namespace

WipeReport wipe_remote() {
    WipeReport r;
    auto side = media_side();
    KeptCases kept_cases;
    // The tombstones name the wipe of the mark, so that a choice that declines it can take them
    // back. A choice of another window declines or removes the mark: the wipe stops queuing.
    const std::optional<std::string> wipe = name_of_marked_wipe();
    const std::optional<WipeMark> ran_under = read_wipe_mark();
    const auto still_wanted = [&] { return read_wipe_mark() == ran_under; };
    bool stopped = false;
    const auto remote = remote_cases_to_verify();
    // A batch at a time: the batch recorded (wipe_batch.hpp), then the cached media of its cases
    // marked local-only in one pass over the cache and the cases forgotten in the delivered-cases
    // map with one write (a tombstone of a case the map still knew would be settled without asking
    // the cloud), all under the hold on tombstone sends and only while the wipe is still wanted;
    // then per case its tombstone written and only then its server id cleared; then the cases it
    // did not switch put back and the record removed. A process killed anywhere in between leaves
    // every case either with its server id, which the next wipe takes up again (or, once the wipe
    // is declined, the take-back puts back with the record), or with its tombstone, which a
    // delete-drain pass sends. The pass that sends it clears a server id left here, and each case's
    // step holds off those sends and takes the case only while it still has the server id it was
    // listed with: a copy that a pass has deleted meanwhile is not queued again.
    constexpr size_t kBatch = 256;
    for (size_t start = 0; start < remote.size() && !stopped; start += kBatch) {
        const size_t end = std::min(remote.size(), start + kBatch);
        WipeBatch batch;
        std::vector<std::string> forgotten;
        for (size_t k = start; k < end; ++k) {
            batch.emplace_back(remote[k].second.client_uuid, remote[k].first);
            forgotten.push_back(remote[k].second.client_uuid);
        }
        {
            const auto sends = hold_tombstone_sends();
            if (!still_wanted()) {
                stopped = true;
                break;
            }
            if (auto recorded = record_wipe_batch(batch); !recorded) {
                // Not recorded, not touched: the batch stays synced, with its cloud copies.
                util::logger("cases::sync").warn("{}", recorded.error());
                for (size_t k = start; k < end; ++k) kept_cases.add(remote[k].second);
                r.kept += static_cast<uint32_t>(end - start);
                continue;
            }
            r.media += side->mark_cases_local_only(batch);
            forget_delivered_cases(forgotten);
        }

        auto db = cloud_env()->open_mirror();
        DeliveredPairs still_synced;
        for (size_t k = start; k < end; ++k) {
            const auto& [external_id, d] = remote[k];
            const Tombstone tombstone{CaseRemoteOnlyTombstone{d.client_uuid, external_id, wipe}};
            const auto sends = hold_tombstone_sends();
            if (db && mirror::case_external_id_on(*db, d.client_uuid) != external_id) continue;  // deleted already
            stopped = stopped || !still_wanted();
            bool switched = false;
            if (!stopped && db) {
                // A tombstone of this copy already queued (by a run cut off earlier) stays as it is.
                const auto written = write_tombstone_unless_queued(tombstone);
                if (written) {
                    switched = mirror::clear_case_external_id_on(*db, d.client_uuid, external_id);
                    if (!switched && *written) withdraw_tombstone(tombstone);
                }
            }
            if (!switched) {
                // The case stays synced and keeps its cloud copy; the map knows it again.
                still_synced.emplace_back(d.client_uuid, external_id);
                ++r.kept;
                kept_cases.add(d);
                continue;
            }
            CaseDetail local = d;
            local.external_id.clear();
            (void)file_case_rows(*db, local);
            ++r.cases;
        }
        mark_cases_delivered(still_synced);
        (void)side->unmark_cases_local_only(still_synced);
        drop_wipe_batch();
    }

    // Every case as the user last left it, read while its vehicle's and problem's rows are still
    // here: the vehicle step deletes them, and the cases are filed again after it.
    std::vector<mirror::EditedCase> all;
    if (auto db = cloud_env()->open_mirror()) {
        (void)mirror::visit_edited_cases_on(*db, mirror::CaseDetailFilter::All,
                                            [&](mirror::EditedCase&& e) { all.push_back(std::move(e)); });
    }

    std::vector<VehicleRef> vehicles;
    if (auto list = fetch_all_vehicles()) {
        for (VehicleSummary& v : list->vehicles) vehicles.push_back({std::move(v.external_id), std::move(v.plate)});
    } else {
        vehicles = mirror_server_vehicles();
    }
    // Each vehicle's step under the hold on tombstone sends, as each case's: a choice that declines
    // the wipe takes its deletions back under that hold, so the wipe sees the mark as it is while
    // it queues the vehicle's deletion, and never queues one after the take-back has run. Here the
    // vehicle's rows go, and none of the case records: every case stays on this computer.
    for (const VehicleRef& v : vehicles) {
        if (stopped) break;
        if (kept_cases.holds(v)) continue;
        const auto sends = hold_tombstone_sends();
        if (!still_wanted()) {
            stopped = true;
            break;
        }
        auto db = cloud_env()->open_mirror();
        // The user's own deletion of the vehicle, queued already, stays the user's.
        if (!write_tombstone_unless_queued(Tombstone{VehicleTombstone{v.external_id, wipe}})) {
            ++r.kept;
            continue;
        }
        if (db) {
            (void)mirror::in_write_transaction(
                *db, [&] { return mirror::delete_vehicle_rows(*db, v.external_id, mirror::CaseRecords::Kept); });
        }
        ++r.vehicles;
    }

    for (const mirror::EditedCase& e : all) {
        if (auto db = cloud_env()->open_mirror()) (void)refile_edited_case(*db, e);
    }

    drain_delete_outbox();
    if (auto dir = delete_outbox_dir()) {
        if (auto left = load_tombstones(*dir)) r.pending = !left->empty();
    }
    return r;
}

void wipe_remote_job(util::Sender<WipeReport> reports, WipeStart start) {
    if (start == WipeStart::Switch) {
        // A mark that cannot be written leaves a kill before the report unrepaired; the wipe
        // itself still runs, as the user asked.
        if (auto st = mark_wipe_started(); !st) util::logger("cases::sync").warn("{}", st.error());
        settings::set_local_only_mode();
        settings::save_settings();
    }
    // Named before the wipe runs, so that the mark it ran under is the one removed after it.
    (void)name_of_marked_wipe();
    const std::optional<WipeMark> ran_under = read_wipe_mark();
    (void)reports.send(wipe_remote());
    if (ran_under) {
        if (auto st = remove_wipe_mark_if(*ran_under); !st) util::logger("cases::sync").warn("{}", st.error());
    }
    util::request_repaint();
}

}  // namespace cases::sync
