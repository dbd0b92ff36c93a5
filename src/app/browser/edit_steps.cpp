// The case browser's edits in the frame: a problem's status and label and a vehicle's data
// (the edit-vehicle dialog and its result), handed to the edits' worker and their outcomes
// taken back; deleting diagnostics and vehicles (on the same worker); and editing a saved diagnostic through the
// save form. Each handler changes the mirror, queues the cloud's side, starts the drain it
// needs, and says what the browser is to show; failures are reported, never shown as success.

#include <algorithm>
#include <thread>
#include <utility>

#include "app/app.hpp"
#include "app/browser/deletes.hpp"
#include "app/browser/edit_jobs.hpp"
#include "app/browser/edits.hpp"
#include "app/cases/edit_save.hpp"
#include "app/cases/open.hpp"
#include "app/cases/save.hpp"
#include "cases/distance_unit.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/mirror/vehicle_list.hpp"
#include "cases/plate.hpp"
#include "cases/sync/read_jobs.hpp"
#include "i18n/messages.hpp"
#include "util/background_job.hpp"
#include "util/logging.hpp"

namespace app {

namespace {

namespace cs = cases::sync;

void start_read(std::function<void()> body) {
    std::thread t = util::spawn_named("cases-read", std::move(body));
    if (t.joinable()) t.detach();
}

// A diagnostic's edit that the storage mode refused. The open case gives back what the edit had
// changed of it, and the status line stops saying that it is being saved. The save form comes
// back as the edit was confirmed, still an edit of the diagnostic, in the place of the browser
// if that shows (it comes back when the form closes); a form opened for something else since
// stays, and the notice alone says what was not saved.
void bring_back_edit(App& app, const RefusedDiagnosticEdit& refused) {
    CaseState& state = app.case_state;
    if (auto& open = state.current_case; open && open->case_uuid == refused.target.case_client_uuid) {
        take_back_edit(*open, refused);
    }
    if (const auto& hint = app.canvas.hint_message;
        hint && hint->id == "save-case-saving" && app.canvas.status_hint == hint->text) {
        app.canvas.clear_hint();
    }
    ui::SaveCaseDialog& form = app.dialogs.save_case;
    if (form.open) return;
    form.edit_again(refused.typed);
    state.edit_target = refused.target;
    const bool browser_shown = std::exchange(app.requests.open_case_browser, false) || app.open_case_dialog.open;
    state.reopen_browser_after_edit = browser_shown;
    if (browser_shown) app.requests.close_case_browser = true;
}

}  // namespace

// The storage mode is asked at the save, and again on the worker as the edit acts (edit_jobs.hpp):
// the edits asked for before it may hold the worker for as long as a sync pass holds the mirror,
// and the user may choose local-only storage in another window meanwhile. Either refusal comes
// back the same way: the form with what was typed, and what was not saved.
bool App::change_problem_status(const std::string& problem_id, const std::string& status, const std::string& notes) {
    if (!storage_admits(problem_id)) {
        case_state.browser_edits.refuse(status_refused(problem_id, status, notes));
        return false;
    }
    case_state.browser_edits.push([mirror = case_store.mirror, problem_id, status, notes] {
        return problem_status_edit(mirror, problem_id, status, notes);
    });
    return true;
}

bool App::change_problem_label(const std::string& problem_id, const std::string& label) {
    if (!storage_admits(problem_id)) {
        case_state.browser_edits.refuse(label_refused(problem_id, label));
        return false;
    }
    case_state.browser_edits.push(
        [mirror = case_store.mirror, problem_id, label] { return problem_label_edit(mirror, problem_id, label); });
    return true;
}

void App::apply_edited_vehicle(const ui::EditVehicleResult& r) {
    if (!storage_admits(r.vehicle_id)) {
        case_state.browser_edits.refuse(vehicle_refused(r));
        return;
    }
    case_state.browser_edits.push([mirror = case_store.mirror, r] { return vehicle_edit(mirror, r); });
}

bool App::may_edit_problem(const std::string& problem_id) {
    if (storage_admits(problem_id)) return true;
    case_state.remote_case_notice = kRemoteProblemNotice;
    return false;
}

bool App::poll_browser_edits(double now) {
    auto outcome = case_state.browser_edits.poll();
    if (!outcome) return false;
    if (!*outcome) {
        browser_follow_up({.reload_vehicle = true, .notice = failure_notice("case-edit-failed", outcome->error())}, now);
        return true;
    }
    BrowserEditDone& done = **outcome;
    auto& open = case_state.current_case;
    if (open && done.relabelled_problem && open->problem_uuid == *done.relabelled_problem) {
        open->problem_label = done.label;
    }
    if (open && done.moved_from_plate && cases::normalize_plate(open->plate) == *done.moved_from_plate) {
        open->plate = done.new_plate;
    }
    if (const auto& typed = done.unsaved_vehicle; typed && !dialogs.edit_vehicle.open) {
        // The change was not stored: the dialog comes back with what was typed and why, also when
        // the storage mode refused it (its next save is asked again).
        show_vehicle_editor(typed->vehicle_id, typed->plate, typed->make, typed->model, typed->owner, {});
        dialogs.edit_vehicle.initial_plate = typed->previous_plate;
        dialogs.edit_vehicle.error =
            done.refusal ? i18n::messages::tr_display(*done.refusal) : done.follow_up.notice.value_or(std::string());
    } else if (done.refusal) {
        case_state.remote_case_notice = *done.refusal;
    }
    if (const auto& refused = done.unsaved_diagnostic) bring_back_edit(*this, *refused);
    // A deleted diagnostic or vehicle takes the open case with it: a new case starts.
    if (open && (std::ranges::find(done.deleted_cases, open->case_uuid) != done.deleted_cases.end() ||
                 (done.deleted_plate && plates_match(open->plate, *done.deleted_plate)))) {
        new_case();
    }
    if (done.hint) canvas.set_hint(*done.hint);
    if (done.status_text) canvas.status_hint = std::move(*done.status_text);
    // A refused label or resolution: the browser's form comes back with the text typed.
    ui::OpenCaseDialog& browser = open_case_dialog;
    if (const auto& typed = done.unsaved_label) browser.unsaved_label = ui::ProblemForm{typed->problem_id, typed->text};
    if (const auto& typed = done.unsaved_notes) browser.unsaved_resolve = ui::ProblemForm{typed->problem_id, typed->text};
    browser_follow_up(std::move(done.follow_up), now);
    // An edit changes what the store holds of the open case (its texts, its plate, its problem's
    // label): it follows once no other edit or save of it is under way.
    if (open) change_ended(open->case_uuid, std::nullopt, 0);
    return true;
}

bool App::open_vehicle_editor(std::string vehicle_id, std::string_view plate, std::string make, std::string model,
                              std::string owner, std::vector<std::string> other_plates) {
    if (!storage_admits(vehicle_id)) {
        case_state.remote_case_notice = kRemoteVehicleNotice;
        return false;
    }
    show_vehicle_editor(std::move(vehicle_id), plate, std::move(make), std::move(model), std::move(owner),
                        std::move(other_plates));
    return true;
}

void App::show_vehicle_editor(std::string vehicle_id, std::string_view plate, std::string make, std::string model,
                              std::string owner, std::vector<std::string> other_plates) {
    // A plate must stay unique among every vehicle this computer knows, not only among the rows
    // the browser has loaded. Reading them all waits for the mirror, which a sync may hold: the
    // dialog shows at once with the browser's plates and takes the others when they are read.
    case_state.vehicle_plates = util::BackgroundJob<util::Result<std::vector<std::string>>>::start(
        "cases-read", [mirror = case_store.mirror, id = vehicle_id] {
            std::vector<std::string> plates;
            for (const cases::VehicleSummary& v : cases::mirror::list_vehicles(mirror, std::nullopt)) {
                if (v.external_id != id && v.plate) plates.push_back(cases::normalize_plate(*v.plate));
            }
            return util::Result<std::vector<std::string>>(std::move(plates));
        });
    dialogs.edit_vehicle.open_for(std::move(vehicle_id), plate, std::move(make), std::move(model), std::move(owner),
                                  std::move(other_plates));
    dialogs.edit_vehicle.plates_pending = true;
}

void App::poll_vehicle_plates() {
    auto plates = case_state.vehicle_plates.poll();
    if (!plates) return;
    if (*plates) {
        dialogs.edit_vehicle.add_plates(std::move(**plates));
    } else {
        util::logger("app::cases").warn("vehicle plates: {}", plates->error());
        dialogs.edit_vehicle.add_plates({});
    }
}

void App::delete_diagnostic(std::string id) {
    case_state.browser_edits.push(
        [mirror = case_store.mirror, id = std::move(id)] { return diagnostic_delete(mirror, id); });
}

void App::delete_vehicle(std::string vehicle_id, std::string plate) {
    case_state.browser_edits.push([mirror = case_store.mirror, vehicle_id = std::move(vehicle_id),
                                   plate = std::move(plate)] { return vehicle_delete(mirror, vehicle_id, plate); });
}

bool App::edit_request(const std::string& id) {
    // Local-only storage edits no diagnostic the cloud knows, whatever the mirror holds of it.
    if (!storage_admits(id)) {
        case_state.remote_case_notice = kRemoteDiagnosticNotice;
        return false;
    }
    CaseWorker& worker = case_state.worker;
    worker.edit_read = start_cached_case_read(case_store.mirror, id, ++worker.edit_request);
    return true;
}

void App::finish_edit(CachedCaseRead read, std::optional<cases::CaseDetail> detail) {
    const std::string& id = read.id;
    if (detail) {
        if (!edit_diagnostic(*detail, id)) return;
        if (!is_local_id(id) && cloud_allowed()) {
            start_read([tx = case_state.worker.tx, mirror = case_store.mirror, id] {
                cs::edit_refresh_job(tx, mirror, id);
            });
        }
        return;
    }
    if (is_local_id(id)) {
        canvas.set_hint("open-case-load-failed");
        return;
    }
    if (!cloud_allowed()) {
        // A cloud diagnostic this computer does not hold cannot be edited in local-only storage.
        case_state.remote_case_notice = kRemoteDiagnosticNotice;
        return;
    }
    start_read([tx = case_state.worker.tx, id, request = read.generation] { cs::edit_fetch_job(tx, id, request); });
}

bool App::edit_diagnostic(const cases::CaseDetail& d, std::string diagnostic_id) {
    if (settings::local_only_storage_now() && !d.external_id.empty() && !is_local_id(d.external_id)) {
        case_state.remote_case_notice = kRemoteDiagnosticNotice;
        return false;
    }
    if (diagnostic_id.empty()) diagnostic_id = d.external_id.empty() ? "local-d-" + d.client_uuid : d.external_id;
    case_state.edit_target =
        EditTarget{d.client_uuid, d.problem_client_uuid, d.external_id, std::move(diagnostic_id), d};
    case_state.reopen_browser_after_edit = true;
    requests.close_case_browser = true;
    ui::SaveCaseDialog& form = dialogs.save_case;
    form.fill(d.plate.value_or(""), d.vehicle_make, d.vehicle_model, d.owner_name, d.vehicle_km,
              cases::is_miles(d.vehicle_distance_unit) ? settings::DistanceUnit::MI : settings::DistanceUnit::KM,
              d.problem_client_uuid ? std::nullopt : d.symptom, d.conclusion, d.scanner_codes);
    form.lock_for_edit(d.problem_client_uuid, d.problem_label);
    return true;
}

void App::save_edited_diagnostic(const EditTarget& target, const ui::SaveCaseResult& r) {
    // The mode as the user chose it last, in whichever window: it may have been switched to
    // local-only storage while the form was open, which changes no diagnostic the cloud knows.
    // It is asked again on the worker as the edit acts (saved_diagnostic_edit). Either refusal
    // comes back the same way: the form with what was typed, and what was not saved.
    if (storage_refuses_edit(target, settings::local_only_storage_now())) {
        case_state.browser_edits.refuse(diagnostic_edit_refused(target, r));
        return;
    }
    // The open diagnostic takes the edit too, or its next save would write the old values back;
    // a refresh of it still on its way was fetched before the edit and shows nothing of it.
    if (auto& open = case_state.current_case; open && open->case_uuid == target.case_client_uuid) {
        case_state.worker.edited_open = case_state.worker.open_generation;
        apply_edit_to_open_case(*open, r);
    }
    // The outbox and the mirror are written on the edits' worker, after the edits asked for
    // before; the status line says it is saving until then.
    canvas.set_hint("save-case-saving");
    case_state.browser_edits.push(
        [mirror = case_store.mirror, target, r] { return saved_diagnostic_edit(mirror, target, r); });
}

void App::apply_edit_fetch(cs::EditCaseMessage m) {
    // The browser has asked to edit another diagnostic since.
    if (!m.refresh && m.request != case_state.worker.edit_request) return;
    if (!m.result) {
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
    if (target && target->case_client_uuid == m.result->client_uuid) {
        dialogs.save_case.apply_vehicle_lookup(m.result->vehicle_make, m.result->vehicle_model, m.result->owner_name);
    }
}

}  // namespace app
