#include "cases/sync/remote_wipe.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cases/cloud_env.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/plate.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/delete_drain.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/media_side.hpp"
#include "cases/sync/mirror_vehicles.hpp"
#include "cases/sync/outbox_files.hpp"
#include "cases/sync/push_local.hpp"
#include "cases/sync/vehicle_fetch.hpp"
#include "cases/sync/wipe_batch.hpp"
#include "cases/sync/wipe_catch_up.hpp"
#include "cases/sync/wipe_mark.hpp"
#include "cases/sync/wipe_rows.hpp"
#include "cases/sync/wipe_takes.hpp"
#include "settings/settings_file.hpp"
#include "settings/store_operations.hpp"
#include "util/background_job.hpp"
#include "util/logging.hpp"

namespace cases::sync {
namespace {

std::atomic<int64_t> g_settle_limit_ms{kUploadsSettleLimit.count()};

// The cloud's vehicles; the mirror's server vehicles when the list cannot be had (`listed` false).
std::vector<VehicleRef> cloud_vehicles(bool& listed) {
    std::vector<VehicleRef> vehicles;
    auto list = fetch_all_vehicles();
    listed = list.has_value();
    if (!list) return mirror_server_vehicles();
    for (VehicleSummary& v : list->vehicles) vehicles.push_back({std::move(v.external_id), std::move(v.plate)});
    return vehicles;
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

using ListedCases = std::vector<std::pair<std::string, CaseDetail>>;

// Whether the case is here without a server id.
bool local_case_here(mirror::MirrorConnection& c, std::string_view client_uuid) {
    auto st = mirror::Statement::prepare(c, "SELECT external_id FROM case_details WHERE case_client_uuid = ?1");
    if (!st) return false;
    st->bind(1, client_uuid);
    const auto row = st->step();
    if (!row || !*row) return false;
    const auto id = st->opt_text(0);
    return id && (!*id || (*id)->empty());
}

// One run of the wipe: what it has taken up so far, and whether it still runs.
class Run {
public:
    // The tombstones name the wipe of the mark, so that a choice that declines it can take them
    // back. A choice of another window declines or removes the mark: the wipe stops queuing.
    Run() : side_(media_side()), wipe_(name_of_marked_wipe()), ran_under_(read_wipe_mark()) {}

    [[nodiscard]] bool stopped() const { return stopped_; }
    // Uploads that may still make a copy were not taken up: the mark stays for a start.
    void keep_mark() {
        report_.unsettled = true;
        report_.pending = true;
    }
    [[nodiscard]] bool looks_up_copies() const { return looks_up_; }

    // The cases of `listed` not looked at yet by this run, or switched by it and listed again
    // with the server id it cleared: how many.
    size_t take_cases(const ListedCases& listed);
    // The vehicles of `listed` not looked at yet by this run: how many.
    size_t take_vehicles(const std::vector<VehicleRef>& listed);
    // The look-ups of the copies uploads without an answer may have made, then the payloads
    // still queued of cases without a server id here: whether any was new.
    bool take_queued();

    // The cases filed, one delete-drain pass, the report.
    WipeReport end();

private:
    [[nodiscard]] bool still_wanted() const { return read_wipe_mark() == ran_under_; }
    void take_batch(const ListedCases& cases);

    WipeReport report_;
    std::shared_ptr<const MediaSide> side_;
    const std::optional<std::string> wipe_;
    const std::optional<WipeMark> ran_under_;
    KeptCases kept_cases_;
    bool stopped_ = false;
    bool looks_up_ = false;
    std::set<std::pair<std::string, std::string>> cases_seen_;  // client uuid, server id
    // The pairs this run switched to local-only: listed again, the case has that server id back
    // (the delivery of an upload under way when the wipe took it wrote it again), and is taken
    // up again.
    std::set<std::pair<std::string, std::string>> switched_;
    std::set<std::string> vehicles_seen_;
};

size_t Run::take_cases(const ListedCases& listed) {
    ListedCases fresh;
    for (const auto& [external_id, d] : listed) {
        std::pair<std::string, std::string> pair(d.client_uuid, external_id);
        if (cases_seen_.insert(pair).second || switched_.contains(pair)) fresh.emplace_back(external_id, d);
    }
    // A batch at a time: the batch recorded (wipe_batch.hpp), then the cached media of its cases
    // marked local-only in one pass over the cache and the cases forgotten in the delivered-cases
    // map with one write (a tombstone of a case the map still knew would be settled without asking
    // the cloud), all under the hold on tombstone sends and only while the wipe is still wanted,
    // the media and the map also under the hold on the wipe's takes (wipe_takes.hpp);
    // then per case its tombstone written and only then its server id cleared; then the cases it
    // did not switch put back and the record removed. A process killed anywhere in between leaves
    // every case either with its server id, which the next wipe takes up again (or, once the wipe
    // is declined, the take-back puts back with the record), or with its tombstone, which a
    // delete-drain pass sends. The pass that sends it clears a server id left here, and each case's
    // step holds off those sends and takes the case only while it still has the server id it was
    // listed with: a copy that a pass has deleted meanwhile is not queued again.
    constexpr size_t kBatch = 256;
    for (size_t start = 0; start < fresh.size() && !stopped_; start += kBatch) {
        const size_t end = std::min(fresh.size(), start + kBatch);
        take_batch(ListedCases(fresh.begin() + static_cast<std::ptrdiff_t>(start),
                               fresh.begin() + static_cast<std::ptrdiff_t>(end)));
    }
    return fresh.size();
}

void Run::take_batch(const ListedCases& cases) {
    WipeBatch batch;
    std::vector<std::string> forgotten;
    for (const auto& [external_id, d] : cases) {
        batch.emplace_back(d.client_uuid, external_id);
        forgotten.push_back(d.client_uuid);
    }
    {
        const auto sends = hold_tombstone_sends();
        if (!still_wanted()) {
            stopped_ = true;
            return;
        }
        if (auto recorded = record_wipe_batch(wipe_, batch); !recorded) {
            // Not recorded, not touched: the batch stays synced, with its cloud copies.
            util::logger("cases::sync").warn("{}", recorded.error());
            for (const auto& c : cases) kept_cases_.add(c.second);
            report_.kept += static_cast<uint32_t>(cases.size());
            return;
        }
        // The media drain files no upload of these cases halfway through this.
        const auto takes = hold_wipe_takes();
        report_.media += side_->mark_cases_local_only(batch);
        forget_delivered_cases(forgotten);
    }

    auto db = cloud_env()->open_mirror();
    DeliveredPairs still_synced;
    for (const auto& [external_id, d] : cases) {
        const Tombstone tombstone{CaseRemoteOnlyTombstone{d.client_uuid, external_id, wipe_}};
        const auto sends = hold_tombstone_sends();
        if (db && mirror::case_external_id_on(*db, d.client_uuid) != external_id) continue;  // deleted already
        stopped_ = stopped_ || !still_wanted();
        bool switched = false;
        if (!stopped_ && db) {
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
            ++report_.kept;
            kept_cases_.add(d);
            continue;
        }
        (void)refile_case_now(*db, d.client_uuid);
        if (switched_.emplace(d.client_uuid, external_id).second) ++report_.cases;
    }
    {
        const auto takes = hold_wipe_takes();
        mark_cases_delivered(still_synced);
        (void)side_->unmark_cases_local_only(still_synced);
    }
    const auto sends = hold_tombstone_sends();
    drop_wipe_batch(wipe_);
}

size_t Run::take_vehicles(const std::vector<VehicleRef>& listed) {
    // Each vehicle's step under the hold on tombstone sends, as each case's: a choice that declines
    // the wipe takes its deletions back under that hold, so the wipe sees the mark as it is while
    // it queues the vehicle's deletion, and never queues one after the take-back has run. Here the
    // vehicle's rows go, and none of the case records: every case stays on this computer, filed
    // again in the same transaction (take_vehicle_rows).
    size_t fresh = 0;
    for (const VehicleRef& v : listed) {
        if (stopped_) break;
        if (!vehicles_seen_.insert(v.external_id).second) continue;
        ++fresh;
        if (kept_cases_.holds(v)) continue;
        const auto sends = hold_tombstone_sends();
        if (!still_wanted()) {
            stopped_ = true;
            break;
        }
        auto db = cloud_env()->open_mirror();
        // The user's own deletion of the vehicle, queued already, stays the user's.
        if (!write_tombstone_unless_queued(Tombstone{VehicleTombstone{v.external_id, wipe_}})) {
            ++report_.kept;
            continue;
        }
        if (db) {
            if (auto st = take_vehicle_rows(*db, v.external_id); !st) {
                util::logger("cases::sync").warn("the rows of vehicle {} stay: {}", v.external_id, st.error());
            }
        }
        ++report_.vehicles;
    }
    return fresh;
}

bool Run::take_queued() {
    auto db = cloud_env()->open_mirror();
    if (!db) return false;
    std::vector<CaseOutboxEntry> queued;
    if (auto dir = case_outbox_dir()) {
        if (auto entries = read_case_outbox(*dir)) queued = std::move(*entries);
    }
    bool found = false;
    const auto sends = hold_tombstone_sends();
    if (!still_wanted()) {
        stopped_ = true;
        return false;
    }
    // The look-ups first: a cut before a payload goes leaves it queued, and the next run takes it
    // up again; the other order would leave a copy with neither.
    const std::vector<std::string> unanswered = local_cases_sent_unanswered(*db);
    looks_up_ = looks_up_ || !unanswered.empty();
    std::set<std::string> unlooked;
    for (const std::string& uuid : unanswered) {
        const auto written = write_tombstone_unless_queued(Tombstone{CaseRemoteOnlyTombstone{uuid, "", wipe_}});
        if (!written) {
            util::logger("cases::sync").warn("the look-up of case {}'s copy waits: {}", uuid, written.error());
            unlooked.insert(uuid);
            keep_mark();
            continue;
        }
        found = found || *written;
    }
    for (const CaseOutboxEntry& e : queued) {
        const std::string& uuid = e.payload.client_uuid;
        // A case with a server id is taken up with the listed ones, and one not here goes as queued.
        if (unlooked.contains(uuid) || !local_case_here(*db, uuid)) continue;
        std::error_code ec;
        if (std::filesystem::remove(e.path, ec)) {
            util::logger("cases::sync").info("case {} stays here, local-only: its upload no longer goes", uuid);
            found = true;
        }
    }
    return found;
}

WipeReport Run::end() {
    if (auto db = cloud_env()->open_mirror()) file_unfiled_cases(*db);
    drain_delete_outbox();
    if (auto dir = delete_outbox_dir()) {
        if (auto left = load_tombstones(*dir)) report_.pending = report_.pending || !left->empty();
    }
    return report_;
}

}  // namespace

std::chrono::milliseconds uploads_settle_limit() { return std::chrono::milliseconds(g_settle_limit_ms.load()); }

void set_uploads_settle_limit(std::chrono::milliseconds limit) { g_settle_limit_ms.store(limit.count()); }

WipeReport wipe_remote() {
    Run run;
    // The cases and vehicles there are now.
    run.take_cases(remote_cases_to_verify());
    bool listed = false;
    run.take_vehicles(cloud_vehicles(listed));
    // Then what reaches the cloud meanwhile: a save of another window, made while the download
    // before the wipe ran, may be queued, in flight or sent without an answer by now, and a copy
    // it makes after the listing above would stay. Each look takes out what is queued (the mode
    // is local-only now, and nothing is to stay in the cloud: those cases stay here, local-only),
    // waits for the uploads under way to end, queues the look-up of each copy that an upload
    // without an answer may have made, and takes up the cases delivered since; the cloud's
    // vehicles are listed again after the first look and after any that found something, for the
    // vehicles those copies made. Until a look finds nothing new.
    const auto until = std::chrono::steady_clock::now() + uploads_settle_limit();
    for (bool first = true; !run.stopped(); first = false) {
        bool found = run.take_queued();
        if (!wait_for_uploads(until)) {
            util::logger("cases::sync").warn("uploads still under way; the wipe runs again at a later start");
            run.keep_mark();
            break;
        }
        found = run.take_queued() || found;
        found = run.take_cases(remote_cases_to_verify()) > 0 || found;
        if (!first && !found) break;
        const bool late = found || run.looks_up_copies();
        const auto vehicles = cloud_vehicles(listed);
        // A vehicle a late copy made is known only to the cloud's list.
        if (!listed && late) run.keep_mark();
        if (listed && run.take_vehicles(vehicles) > 0) found = true;
        if (!found) break;
        if (std::chrono::steady_clock::now() >= until) {
            run.keep_mark();
            break;
        }
    }
    return run.end();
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
    const WipeReport report = wipe_remote();
    (void)reports.send(report);
    // A wipe that could not take up every upload leaves its mark: a start runs it again.
    if (ran_under && !report.unsettled) {
        if (auto st = remove_wipe_mark_if(*ran_under); !st) util::logger("cases::sync").warn("{}", st.error());
    }
    util::request_repaint();
}

}  // namespace cases::sync
