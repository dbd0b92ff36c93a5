#include "app/browser/edit_jobs.hpp"

#include "app/browser/deletes.hpp"
#include "app/browser/edits.hpp"
#include "app/cases/open.hpp"
#include "cases/mirror/vehicle_list.hpp"
#include "cases/sync/case_drain.hpp"
#include "cases/sync/delete_drain.hpp"
#include "cases/sync/problem_cases.hpp"
#include "cases/sync/problem_drain.hpp"
#include "cases/sync/problem_ops.hpp"
#include "cases/sync/vehicle_ops.hpp"
#include "i18n/messages.hpp"
#include "util/logging.hpp"

namespace app {

namespace {

namespace cs = cases::sync;

// Whether a change of the problem is queued for the cloud: always for a problem the server
// named; for one it has not named yet (a "local-" id) only while a case of the problem can still
// reach the cloud, which alone can name the problem. Otherwise, as in local-only storage, the
// mirror alone keeps the change, and an upload of the problem's diagnostics carries it later.
bool goes_to_cloud(const std::string& problem_id) {
    if (!cs::waits_for_server_id(problem_id)) return true;
    const auto problems = cs::local_problem_cases({problem_id});
    if (!problems || problems->at(problem_id).can_reach_cloud()) return true;
    util::logger("app::cases").info("edit of problem {} kept here only: no case of it can reach the cloud", problem_id);
    return false;
}

// A problem's row changed (or not): the browser reads the vehicle again either way. The change
// is queued for the cloud under the problem's id (when it is to go there) and the problem drain
// started. A server problem's goes out at once; one of a problem the server has not named yet
// waits in the outbox until the cloud has a case of the problem and a vehicle's detail gives the
// problem's server id, which only that detail tells (the drain asks for it itself). `carried`
// is the rewrite of the problem's queued saves.
BrowserEditDone problem_change(const std::string& problem_id, util::Status row, const util::Status& carried,
                               const std::function<cs::ProblemOp()>& op) {
    BrowserEditDone done;
    done.follow_up.reload_vehicle = true;
    if (!row) {
        done.follow_up.notice = failure_notice("case-edit-failed", row.error());
        return done;
    }
    util::Status queued;
    if (goes_to_cloud(problem_id)) queued = cs::queue_problem_op(op());
    if (!queued) {
        done.follow_up.notice = failure_notice("case-edit-not-queued", queued.error());
    } else if (!carried) {
        done.follow_up.notice = failure_notice("case-edit-not-queued", carried.error());
    }
    start_drain("cases-problem-op-drain", cs::drain_problem_outbox);
    return done;
}

// An edit of a row the cloud knows, refused in local-only storage: nothing is changed or queued;
// the browser shows the row again as it is, and a notice the user closes says what was not saved.
BrowserEditDone refused_by_storage(std::string_view message_id) {
    util::logger("app::cases").info("{}: refused in local-only storage", message_id);
    BrowserEditDone done;
    done.follow_up.reload_vehicle = true;
    done.refusal = message_id;
    return done;
}

}  // namespace

BrowserEditDone status_refused(const std::string& problem_id, const std::string& status, const std::string& notes) {
    if (status != "resolved") return refused_by_storage("local-mode-status-not-saved");
    BrowserEditDone done = refused_by_storage("local-mode-resolution-not-saved");
    done.unsaved_notes = {problem_id, notes};
    return done;
}

BrowserEditDone label_refused(const std::string& problem_id, const std::string& label) {
    BrowserEditDone done = refused_by_storage("local-mode-label-not-saved");
    done.unsaved_label = {problem_id, label};
    return done;
}

BrowserEditDone vehicle_refused(const ui::EditVehicleResult& edit) {
    BrowserEditDone done = refused_by_storage("local-mode-vehicle-not-saved");
    done.follow_up.reload_vehicle = false;
    done.unsaved_vehicle = edit;
    return done;
}

BrowserEditDone problem_status_edit(const cases::mirror::SharedConnection& mirror, const std::string& problem_id,
                                    const std::string& status, const std::string& notes) {
    if (!storage_admits(problem_id)) return status_refused(problem_id, status, notes);
    util::Status row = set_problem_status(mirror, problem_id, status, notes);
    const bool refused = !row;
    util::Status carried;
    if (row && status == "resolved") {
        // A queued save that reopens this problem would undo the resolution once it went out.
        if (auto uuid = problem_client_uuid(mirror, problem_id)) carried = unreopen_queued_cases(*uuid);
    }
    BrowserEditDone done = problem_change(problem_id, std::move(row), carried, [&] {
        return cs::ProblemOp{cs::ProblemStatusOp{problem_id, status, notes}};
    });
    if (refused && status == "resolved") done.unsaved_notes = {problem_id, notes};
    return done;
}

BrowserEditDone problem_label_edit(const cases::mirror::SharedConnection& mirror, const std::string& problem_id,
                                   const std::string& label) {
    if (!storage_admits(problem_id)) return label_refused(problem_id, label);
    util::Status row = set_problem_label(mirror, problem_id, label);
    const bool refused = !row;
    util::Status carried;
    std::optional<std::string> uuid;
    if (row) {
        // The latest label stands: the queued saves of this problem take it, or their next
        // upload would put the old one back.
        uuid = problem_client_uuid(mirror, problem_id);
        if (uuid) carried = relabel_queued_cases(*uuid, label);
    }
    BrowserEditDone done = problem_change(problem_id, std::move(row), carried,
                                          [&] { return cs::ProblemOp{cs::ProblemLabelOp{problem_id, label}}; });
    done.relabelled_problem = std::move(uuid);
    done.label = label;
    if (refused) done.unsaved_label = {problem_id, label};
    return done;
}

BrowserEditDone vehicle_edit(const cases::mirror::SharedConnection& mirror, const ui::EditVehicleResult& r) {
    if (!storage_admits(r.vehicle_id)) return vehicle_refused(r);
    BrowserEditDone done;
    const bool local = is_local_id(r.vehicle_id);
    if (auto row = update_vehicle_row(mirror, r.vehicle_id, r.plate, r.make, r.model, r.owner); !row) {
        done.follow_up.notice = failure_notice("case-edit-failed", row.error());
        done.unsaved_vehicle = r;
        return done;
    }
    std::optional<std::string> problem;
    bool retarget = r.plate != r.previous_plate;
    if (!local) {
        if (auto queued = cs::queue_vehicle_op({r.vehicle_id, r.plate, r.previous_plate, r.make, r.model, r.owner});
            !queued) {
            // Without the vehicle's change queued, the queued cases keep the plate the server knows.
            problem = failure_notice("case-edit-not-queued", queued.error());
            retarget = false;
        }
    }
    if (retarget) {
        if (auto moved = retarget_queued_cases(r.previous_plate, r.plate); !moved) {
            problem = failure_notice("case-edit-not-queued", moved.error());
        }
        done.moved_from_plate = r.previous_plate;
        done.new_plate = r.plate;
    }
    if (!local) {
        // Cases moved to the new plate go right after the vehicle's change, not at the next sync.
        start_drain("cases-vehicle-op-drain", [retarget] {
            cs::drain_vehicle_outbox();
            if (retarget) cs::drain_case_outbox();
        });
    }
    done.follow_up.reload_list = true;
    done.follow_up.notice = problem ? *problem : i18n::messages::tr_display("edit-vehicle-saved");
    return done;
}

BrowserEditDone diagnostic_delete(const cases::mirror::SharedConnection& mirror, const std::string& id) {
    BrowserEditDone done;
    done.follow_up.reload_vehicle = true;
    auto d = resolve_deletion(mirror, id);
    util::Status deleted = d ? delete_everywhere(mirror, {*d}, std::nullopt) : util::Status(std::unexpected(d.error()));
    if (!deleted) {
        util::logger("app::cases").warn("diagnostic not deleted: {}", deleted.error());
        done.hint = "open-diag-delete-failed";
        return done;
    }
    if (d->client_uuid) done.deleted_cases.push_back(*d->client_uuid);
    done.hint = "open-diag-deleted";
    start_drain("cases-delete-drain", cs::delete_drain_thread_body);
    return done;
}

BrowserEditDone vehicle_delete(const cases::mirror::SharedConnection& mirror, const std::string& vehicle_id,
                               const std::string& plate) {
    BrowserEditDone done;
    std::vector<DiagnosticDeletion> deletions;
    util::Status deleted;
    for (const std::string& id : vehicle_diagnostic_ids(mirror, vehicle_id)) {
        auto d = resolve_deletion(mirror, id);
        if (!d) {
            deleted = std::unexpected(d.error());
            break;
        }
        deletions.push_back(std::move(*d));
    }
    if (deleted) deleted = delete_everywhere(mirror, deletions, vehicle_id);
    if (!deleted) {
        util::logger("app::cases").warn("vehicle not deleted: {}", deleted.error());
        done.hint = "open-vehicle-delete-failed";
        done.follow_up.vehicles = cases::mirror::list_vehicles(mirror, std::nullopt);
        return done;
    }
    for (const DiagnosticDeletion& d : deletions) {
        if (d.client_uuid) done.deleted_cases.push_back(*d.client_uuid);
    }
    done.deleted_plate = plate;
    // With no vehicle left here the browser keeps its own empty list.
    if (auto rows = cases::mirror::list_vehicles(mirror, std::nullopt); !rows.empty()) {
        done.follow_up.vehicles = std::move(rows);
    }
    done.hint = "open-vehicle-deleted";
    start_drain("cases-delete-drain", cs::delete_drain_thread_body);
    return done;
}

void BrowserEdits::refuse(BrowserEditDone done) { refused_.push_back(std::move(done)); }

void BrowserEdits::push(Work work) {
    ++pushed_;
    Waiting next{std::move(work), std::make_shared<SaveJobCount>()};
    if (running_.is_running()) {
        waiting_.push_back(std::move(next));
    } else {
        start(std::move(next));
    }
}

std::optional<util::Result<BrowserEditDone>> BrowserEdits::poll() {
    if (!refused_.empty()) {
        BrowserEditDone done = std::move(refused_.front());
        refused_.pop_front();
        return util::Result<BrowserEditDone>(std::move(done));
    }
    auto done = running_.poll();
    if (done && !waiting_.empty()) {
        Waiting next = std::move(waiting_.front());
        waiting_.pop_front();
        start(std::move(next));
    }
    return done;
}

void BrowserEdits::start(Waiting next) {
    running_ = util::BackgroundJob<util::Result<BrowserEditDone>>::start(
        "cases-edit", [work = std::move(next.work), held = std::move(next.held)] {
            return util::Result<BrowserEditDone>(work());
        });
}

}  // namespace app
