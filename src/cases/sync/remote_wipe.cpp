#include "cases/sync/remote_wipe.hpp"

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cases/cloud_env.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/plate.hpp"
#include "cases/sync/delete_drain.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/media_side.hpp"
#include "cases/sync/push_local.hpp"
#include "cases/sync/vehicle_fetch.hpp"
#include "cases/sync/wipe_batch.hpp"
#include "cases/sync/wipe_mark.hpp"
#include "cases/sync/wipe_rows.hpp"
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
            (void)refile_case_now(*db, d.client_uuid);
            ++r.cases;
        }
        mark_cases_delivered(still_synced);
        (void)side->unmark_cases_local_only(still_synced);
        drop_wipe_batch();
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
    // vehicle's rows go, and none of the case records: every case stays on this computer, filed
    // again in the same transaction (take_vehicle_rows).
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
            if (auto st = take_vehicle_rows(*db, v.external_id); !st) {
                util::logger("cases::sync").warn("the rows of vehicle {} stay: {}", v.external_id, st.error());
            }
        }
        ++r.vehicles;
    }
    if (auto db = cloud_env()->open_mirror()) file_unfiled_cases(*db);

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
