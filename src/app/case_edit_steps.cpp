// The case browser's edits in the frame: a problem's status and label, a vehicle's data (the
// edit-vehicle dialog and its result), deleting diagnostics and vehicles, and editing a saved
// diagnostic through the save form. Each handler takes the request's values, changes the
// mirror, queues the cloud's side, starts the drain it needs, and says what the browser is to
// show; failures are reported, never shown as success.

#include <thread>

#include "app/app.hpp"
#include "app/case_deletes.hpp"
#include "app/case_edits.hpp"
#include "app/case_open.hpp"
#include "app/case_save.hpp"
#include "cases/distance_unit.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/mirror/vehicle_list.hpp"
#include "cases/plate.hpp"
#include "cases/sync/case_drain.hpp"
#include "cases/sync/delete_drain.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/outbox_owner.hpp"
#include "cases/sync/problem_ops.hpp"
#include "cases/sync/read_jobs.hpp"
#include "cases/sync/vehicle_ops.hpp"
#include "cases/text_trim.hpp"
#include "i18n/messages.hpp"
#include "util/background_job.hpp"
#include "util/logging.hpp"

namespace app {

namespace {

namespace cs = cases::sync;

// Starts one drain pass on its own thread when this window drains and the cloud may be asked.
void start_drain(std::string name, std::function<void()> drain) {
    // Returning here does not undo the caller's edit: the mirror has been changed and the cloud's
    // side queued before this is called, and only the sending is left out.
    if (!cloud_allowed() || !cs::owns_outboxes()) return;
    std::thread t = util::spawn_named(std::move(name), std::move(drain));
    // A joinable std::thread ends the program when it is destroyed, so it must be detached; detach
    // on one that is not joinable throws, hence the test. A detached body may outlive the frame,
    // so it must own what it uses.
    if (t.joinable()) t.detach();
}

// Unlike start_drain this does not ask whether the cloud may be used: the caller checks
// cloud_allowed() first. The body runs detached, so callers capture copies of the sender, the
// mirror and the id, not `this` or references.
void start_read(std::function<void()> body) {
    std::thread t = util::spawn_named("cases-read", std::move(body));
    if (t.joinable()) t.detach();
}

// `id` serves twice: as the key of the translated text the user sees and as the prefix of the log
// line, where the raw error stands beside it.
std::string failure(std::string_view id, const std::string& error) {
    util::logger("app::cases").warn("{}: {}", id, error);
    return i18n::messages::tr_display(id, {{"error", error}});
}

// Finishes a problem edit whose mirror change has already been tried; `row` is its outcome. `op`
// is a callable so that the cloud operation is built only when the row was changed and the problem
// is not local. It is called before this returns, so it may capture the caller's arguments by
// reference. The vehicle is reloaded on failure too, so that the browser shows what is really
// stored.
BrowserFollowUp problem_change(const std::string& problem_id, util::Status row, const std::function<cs::ProblemOp()>& op) {
    BrowserFollowUp out;
    out.reload_vehicle = true;
    if (!row) {
        out.notice = failure("case-edit-failed", row.error());
        return out;
    }
    if (!is_local_id(problem_id)) {
        // A failure to queue does not take the mirror's change back: the new value stays on this
        // computer and the notice says that the cloud's side was not queued.
        if (auto queued = cs::queue_problem_op(op()); !queued) {
            out.notice = failure("case-edit-not-queued", queued.error());
        }
        start_drain("cases-problem-op-drain", cs::drain_problem_outbox);
    }
    return out;
}

}  // namespace

std::optional<BrowserFollowUp> App::change_problem_status(const std::string& problem_id, const std::string& status,
                                                          const std::string& notes) {
    // An empty return means that the edit was refused and nothing was changed; the flag raises the
    // notice in place of a follow-up.
    if (!storage_admits(problem_id)) {
        case_state.remote_case_notice = true;
        return std::nullopt;
    }
    return problem_change(problem_id, set_problem_status(case_store.mirror, problem_id, status),
                          [&] { return cs::ProblemOp{cs::ProblemStatusOp{problem_id, status, notes}}; });
}

std::optional<BrowserFollowUp> App::change_problem_label(const std::string& problem_id, const std::string& label) {
    if (!storage_admits(problem_id)) {
        case_state.remote_case_notice = true;
        return std::nullopt;
    }
    util::Status row = set_problem_label(case_store.mirror, problem_id, label);
    // Starts as success, so a failed row change or a problem without a client uuid skips the
    // relabelling without adding an error of its own.
    util::Status relabelled;
    if (row) {
        // The latest label stands: the open case and the queued saves of this problem take it,
        // or their next upload would put the old one back.
        if (const auto uuid = problem_client_uuid(case_store.mirror, problem_id)) {
            if (auto& open = case_state.current_case; open && open->problem_uuid == *uuid) open->problem_label = label;
            relabelled = relabel_queued_cases(*uuid, label);
        }
    }
    // Must come after the relabelling: problem_change may start a drain, and `row`, tested above,
    // is moved away here.
    BrowserFollowUp out = problem_change(problem_id, std::move(row),
                                         [&] { return cs::ProblemOp{cs::ProblemLabelOp{problem_id, label}}; });
    // There is room for one notice. A failed row or operation has already filled it and is kept;
    // the relabelling error shows only when the rest went well.
    if (!relabelled && !out.notice) out.notice = failure("case-edit-not-queued", relabelled.error());
    return out;
}

bool App::open_vehicle_editor(std::string vehicle_id, std::string_view plate, std::string make, std::string model,
                              std::string owner, std::vector<std::string> other_plates) {
    if (!storage_admits(vehicle_id)) {
        case_state.remote_case_notice = true;
        return false;
    }
    // A plate must stay unique among every vehicle this computer knows, not only among the rows
    // the browser has loaded. Reading them all waits for the mirror, which a sync may hold: the
    // dialog shows at once with the browser's plates and takes the others when they are read.
    case_state.vehicle_plates = util::BackgroundJob<util::Result<std::vector<std::string>>>::start(
        "cases-read", [mirror = case_store.mirror, id = vehicle_id] {
            std::vector<std::string> plates;
            for (const cases::VehicleSummary& v : cases::mirror::list_vehicles(mirror, std::nullopt)) {
                // The edited vehicle is left out, or its own unchanged plate would be reported as
                // taken. The others are normalized so that two spellings of one plate compare
                // equal.
                if (v.external_id != id && v.plate) plates.push_back(cases::normalize_plate(*v.plate));
            }
            return util::Result<std::vector<std::string>>(std::move(plates));
        });
    // Opened after the job was started, because the job copies vehicle_id and this call moves it
    // away.
    dialogs.edit_vehicle.open_for(std::move(vehicle_id), plate, std::move(make), std::move(model), std::move(owner),
                                  std::move(other_plates));
    dialogs.edit_vehicle.plates_pending = true;
    return true;
}

void App::poll_vehicle_plates() {
    // Two layers: the optional is empty until the job has finished, and the result inside it holds
    // either the plates or an error.
    auto plates = case_state.vehicle_plates.poll();
    if (!plates) return;
    if (*plates) {
        dialogs.edit_vehicle.add_plates(std::move(**plates));
    } else {
        util::logger("app::cases").warn("vehicle plates: {}", plates->error());
        // The dialog was opened with plates_pending set, so a failed read is answered too, with no
        // further plates; it then has only those the browser gave it.
        dialogs.edit_vehicle.add_plates({});
    }
}

BrowserFollowUp App::apply_edited_vehicle(const ui::EditVehicleResult& r, std::string_view search) {
    BrowserFollowUp out;
    const bool local = is_local_id(r.vehicle_id);
    if (auto row = update_vehicle_row(case_store.mirror, r.vehicle_id, r.plate, r.make, r.model, r.owner); !row) {
        out.notice = failure("case-edit-failed", row.error());
        return out;
    }
    std::optional<std::string> problem;
    // Queued cases name their vehicle by plate, so they need moving only when the plate changed;
    // an edit of the make or owner alone leaves them as they are.
    bool retarget = r.plate != r.previous_plate;
    if (!local) {
        if (auto queued = cs::queue_vehicle_op({r.vehicle_id, r.plate, r.previous_plate, r.make, r.model, r.owner});
            !queued) {
            // Without the vehicle's change queued, the queued cases keep the plate the server knows.
            problem = failure("case-edit-not-queued", queued.error());
            retarget = false;
        }
    }
    if (retarget) {
        // A local vehicle comes here as well: it has no cloud operation of its own, but its queued
        // cases must follow the plate. The message set below cannot hide the earlier one, since a
        // vehicle change that was not queued has already turned retarget off.
        if (auto moved = retarget_queued_cases(r.previous_plate, r.plate); !moved) {
            problem = failure("case-edit-not-queued", moved.error());
        }
        // Only the open case's plate is normalized for the comparison, so previous_plate has to
        // arrive in normalized form already.
        if (auto& open = case_state.current_case; open && cases::normalize_plate(open->plate) == r.previous_plate) {
            open->plate = r.plate;
        }
    }
    if (!local) {
        // Cases moved to the new plate go right after the vehicle's change, not at the next sync.
        start_drain("cases-vehicle-op-drain", [retarget] {
            // Both drains run in turn on one thread; started separately, the cases could be sent
            // ahead of the vehicle's change.
            cs::drain_vehicle_outbox();
            if (retarget) cs::drain_case_outbox();
        });
    }
    // The list is read again under the browser's current search, so the edit does not reset what
    // the user was looking at. A search of blanks trims to nothing and lists every vehicle.
    const std::string_view filter = cases::trim_white_space(search);
    out.vehicles = cases::mirror::list_vehicles(case_store.mirror,
                                                filter.empty() ? std::nullopt : std::optional<std::string_view>(filter));
    out.notice = problem ? *problem : i18n::messages::tr_display("edit-vehicle-saved");
    return out;
}

util::Status App::delete_diagnostic(std::string_view id) {
    // QRV_TRY returns the error at once, so a diagnostic that cannot be resolved deletes nothing,
    // and the open case is replaced only after the deletion went through.
    const DiagnosticDeletion d = QRV_TRY(resolve_deletion(case_store.mirror, id));
    QRV_TRY(delete_everywhere(case_store.mirror, {d}, std::nullopt));
    if (d.client_uuid && case_state.current_case && case_state.current_case->case_uuid == *d.client_uuid) new_case();
    return {};
}

BrowserFollowUp App::delete_diagnostic_request(std::string_view id) {
    BrowserFollowUp out;
    out.reload_vehicle = true;
    if (auto deleted = delete_diagnostic(id); !deleted) {
        util::logger("app::cases").warn("diagnostic not deleted: {}", deleted.error());
        canvas.set_hint("open-diag-delete-failed");
        return out;
    }
    canvas.set_hint("open-diag-deleted");
    start_drain("cases-delete-drain", cs::drain_delete_outbox);
    return out;
}

BrowserFollowUp App::delete_vehicle_request(const std::string& vehicle_id, std::string_view plate) {
    BrowserFollowUp out;
    std::vector<DiagnosticDeletion> deletions;
    util::Status deleted;
    for (const std::string& id : vehicle_diagnostic_ids(case_store.mirror, vehicle_id)) {
        auto d = resolve_deletion(case_store.mirror, id);
        if (!d) {
            // All diagnostics are resolved before the first is deleted. If the second of three
            // fails, the loop stops, delete_everywhere is not called, and the vehicle keeps all
            // three.
            deleted = std::unexpected(d.error());
            break;
        }
        deletions.push_back(std::move(*d));
    }
    if (deleted) deleted = delete_everywhere(case_store.mirror, deletions, vehicle_id);
    if (!deleted) {
        util::logger("app::cases").warn("vehicle not deleted: {}", deleted.error());
        canvas.set_hint("open-vehicle-delete-failed");
        out.vehicles = cases::mirror::list_vehicles(case_store.mirror, std::nullopt);
        return out;
    }
    auto& open = case_state.current_case;
    // The plate also catches an open case of this vehicle that is not among its stored
    // diagnostics. The loop below adds a match by uuid; a deletion without a client uuid matches
    // no case.
    bool open_deleted = open && plates_match(open->plate, plate);
    for (const DiagnosticDeletion& d : deletions) open_deleted = open_deleted || (open && d.client_uuid == open->case_uuid);
    if (open_deleted) new_case();
    auto rows = cases::mirror::list_vehicles(case_store.mirror, std::nullopt);
    if (!rows.empty()) out.vehicles = std::move(rows);
    canvas.set_hint("open-vehicle-deleted");
    start_drain("cases-delete-drain", cs::drain_delete_outbox);
    return out;
}

bool App::edit_request(const std::string& id) {
    if (auto detail = find_case_detail(case_store.mirror, id)) {
        // A stored copy opens the form at once, without waiting for the network; the refresh
        // started below only brings the vehicle's data up to date.
        if (!edit_diagnostic(*detail, id)) return false;
        if (!is_local_id(id) && cloud_allowed()) {
            start_read([tx = case_state.worker.tx, mirror = case_store.mirror, id] {
                cs::edit_refresh_job(tx, mirror, id);
            });
        }
        return true;
    }
    if (is_local_id(id)) {
        canvas.set_hint("open-case-load-failed");
        return false;
    }
    if (!cloud_allowed()) {
        // A cloud diagnostic this computer does not hold cannot be edited in local-only storage.
        case_state.remote_case_notice = true;
        return false;
    }
    // Nothing is stored here, so the form cannot open yet. True means that the fetch is under way;
    // its answer opens the form, or sets a hint, in apply_edit_fetch.
    start_read([tx = case_state.worker.tx, id] { cs::edit_fetch_job(tx, id); });
    return true;
}

bool App::edit_diagnostic(const cases::CaseDetail& d, std::string diagnostic_id) {
    // An empty external id means the cloud does not know the diagnostic, so it may be edited in
    // local-only storage just like one with a local id.
    if (local_only_storage() && !d.external_id.empty() && !is_local_id(d.external_id)) {
        case_state.remote_case_notice = true;
        return false;
    }
    // A fetched case comes without an id. It takes its external id or, lacking one, a local id
    // made from its uuid: "7f3a" gives "local-d-7f3a". store_edited_diagnostic finds the stored
    // rows by this value.
    if (diagnostic_id.empty()) diagnostic_id = d.external_id.empty() ? "local-d-" + d.client_uuid : d.external_id;
    case_state.edit_target = EditTarget{d.client_uuid, d.problem_client_uuid, d.external_id, std::move(diagnostic_id)};
    case_state.reopen_browser_after_edit = true;
    requests.close_case_browser = true;
    ui::SaveCaseDialog& form = dialogs.save_case;
    form.fill(d.plate.value_or(""), d.vehicle_make, d.vehicle_model, d.owner_name, d.vehicle_km,
              cases::is_miles(d.vehicle_distance_unit) ? settings::DistanceUnit::MI : settings::DistanceUnit::KM,
              d.problem_client_uuid ? std::nullopt : d.symptom, d.conclusion, d.scanner_codes);
    if (d.problem_client_uuid) {
        form.problem_id = d.problem_client_uuid;
        form.problem_locked = true;
        form.locked_problem_label = d.problem_label;
    }
    // With the vehicle marked as known, save_edited_diagnostic leaves make, model and owner out of
    // the upload and keeps the stored ones.
    form.vehicle_known = true;
    form.plate_locked = true;
    form.focus_plate = false;
    form.focus_km = false;
    form.focus_conclusion = true;
    form.editing = true;
    return true;
}

BrowserFollowUp App::save_edited_diagnostic(const EditTarget& target, const ui::SaveCaseResult& r) {
    BrowserFollowUp out;
    out.reload_vehicle = true;
    std::optional<cases::ProblemPayload> problem;
    if (target.problem_client_uuid) problem = problem_payload(*target.problem_client_uuid, r.symptom);
    const bool known = r.vehicle_known;
    const std::string unit = distance_unit_text(r.distance_unit);
    const cases::CasePayload payload =
        build_case_payload(target.case_client_uuid, r.plate, known ? std::nullopt : r.make, known ? std::nullopt : r.model,
                           known ? std::nullopt : r.owner, r.km, unit, r.symptom, r.conclusion, r.scanner_codes, problem);
    std::optional<std::string> error;
    // The upload and the mirror are each tried even if the other fails, so one error does not cost
    // the user both. The first error is the one reported.
    if (auto queued = queue_case_upload(payload); !queued) error = queued.error();
    if (auto stored = store_edited_diagnostic(target, r, problem ? problem->label : std::nullopt); !stored && !error) {
        error = stored.error();
    }
    // The open diagnostic takes the edit too, or its next save would write the old values back.
    if (auto& open = case_state.current_case; open && open->case_uuid == target.case_client_uuid) {
        open->plate = r.plate;
        if (!known) {
            open->make = r.make;
            open->model = r.model;
            open->owner = r.owner;
        }
        open->km = r.km;
        open->distance_unit = r.distance_unit;
        if (r.symptom) open->symptom = r.symptom;
        open->conclusion = r.conclusion;
        open->scanner_codes = r.scanner_codes;
        if (problem && problem->label) open->problem_label = problem->label;
    }
    if (error) {
        // failure() returns finished text, so it is assigned directly; set_hint takes a message
        // id.
        canvas.status_hint = failure("save-case-save-error", *error);
    } else {
        canvas.set_hint(local_only_storage() ? "save-case-updated-local" : "save-case-updated");
    }
    return out;
}

util::Status App::store_edited_diagnostic(const EditTarget& target, const ui::SaveCaseResult& r,
                                          const std::optional<std::string>& problem_label) {
    namespace m = cases::mirror;
    // A diagnostic of a problem is edited without its complaint (the form does not offer it):
    // its stored complaint and the problem's label stay unless the form gave new ones.
    const bool complaint_shown = !target.problem_client_uuid;
    const char* unit = distance_unit_text(r.distance_unit);
    // Read before the mutex is taken below, since find_case_detail is given the shared mirror and
    // not the locked connection.
    std::optional<cases::CaseDetail> cached = find_case_detail(case_store.mirror, target.diagnostic_id);
    if (cached) {
        cached->plate = r.plate;
        if (!r.vehicle_known) {
            cached->vehicle_make = r.make;
            cached->vehicle_model = r.model;
            cached->owner_name = r.owner;
        }
        cached->vehicle_km = r.km;
        cached->vehicle_distance_unit = unit;
        if (complaint_shown || r.symptom) cached->symptom = r.symptom;
        cached->conclusion = r.conclusion;
        cached->scanner_codes = r.scanner_codes;
        if (problem_label) cached->problem_label = problem_label;
    }
    const auto& shared = case_store.mirror;
    if (!shared) return util::fail("no mirror");
    std::lock_guard lock(shared->mutex);
    // Checked under the lock, because the connection is shared with other threads.
    if (!shared->connection.is_open()) return util::fail("no mirror");
    m::MirrorConnection& c = shared->connection;
    // The cached detail, the diagnostic's row and the problem's label change in one transaction,
    // so a failing statement does not leave them disagreeing.
    return m::in_transaction(c, [&]() -> util::Status {
        if (cached) QRV_TRY(m::upsert_case_detail(c, *cached));
        // Runs even when no detail was cached. An UPDATE that matches no row is not an error, so
        // an absent row passes as success.
        QRV_TRY(m::run_statement(c,
                                 "UPDATE diagnostics SET vehicle_km = ?1, vehicle_distance_unit = ?2, conclusion = ?3,"
                                 " scanner_codes = ?4 WHERE external_id = ?5",
                                 r.km, unit, r.conclusion, r.scanner_codes, target.diagnostic_id));
        // Without a problem the complaint is written as the form gave it, so clearing it clears
        // the stored one. With a problem, an absent complaint means the form did not offer it, and
        // the column is left alone.
        if (complaint_shown || r.symptom) {
            QRV_TRY(m::run_statement(c, "UPDATE diagnostics SET symptom = ?1 WHERE external_id = ?2", r.symptom,
                                     target.diagnostic_id));
        }
        if (target.problem_client_uuid && problem_label) {
            QRV_TRY(m::run_statement(c, "UPDATE problems SET label = ?1 WHERE client_uuid = ?2", *problem_label,
                                     *target.problem_client_uuid));
        }
        return {};
    });
}

void App::apply_edit_fetch(cs::EditCaseMessage m) {
    if (!m.result) {
        // A failed refresh stays silent: the form is already open on the stored copy and remains
        // usable.
        if (m.refresh) return;
        const bool offline = m.result.error().kind == cases::api::SyncError::Kind::Network;
        canvas.set_hint(offline ? "open-case-offline-uncached" : "open-case-load-failed");
        requests.close_case_browser = true;
        return;
    }
    if (!m.refresh) {
        (void)edit_diagnostic(*m.result, "");
        return;
    }
    const auto& target = case_state.edit_target;
    // The answer may arrive after the user has moved on to another diagnostic; without the uuid
    // test it would put one vehicle's data into another's form. Only make, model and owner are
    // handed over, so a conclusion being typed is not overwritten.
    if (target && target->case_client_uuid == m.result->client_uuid) {
        dialogs.save_case.apply_vehicle_lookup(m.result->vehicle_make, m.result->vehicle_model, m.result->owner_name);
    }
}

}  // namespace app
