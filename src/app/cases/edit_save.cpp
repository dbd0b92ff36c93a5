#include "app/cases/edit_save.hpp"

#include <mutex>

#include "app/browser/edits.hpp"
#include "app/cases/open.hpp"
#include "app/cases/save.hpp"
#include "app/cases/saved_version.hpp"
#include "cases/distance_unit.hpp"
#include "cases/mirror/case_details.hpp"
#include "settings/storage_mode.hpp"
#include "util/logging.hpp"

namespace app {

namespace m = cases::mirror;

namespace {

// The fields the edit changed: those of the form the user changed, but never the problem, which
// the form shows locked.
cases::CaseFields edited_fields(const ui::SaveCaseResult& r) {
    return CurrentCase::form_changes(r).remove(cases::CaseField::Problem);
}

// The edit as a save made from the window: the diagnostic as the form was filled from it, with
// the values confirmed in the fields the user changed.
WindowSave edit_as_save(const EditTarget& target, const ui::SaveCaseResult& r) {
    cases::CaseDetail confirmed;
    confirmed.plate = r.plate;
    confirmed.vehicle_make = r.make;
    confirmed.vehicle_model = r.model;
    confirmed.owner_name = r.owner;
    confirmed.vehicle_km = r.km;
    confirmed.vehicle_distance_unit = distance_unit_text(r.distance_unit);
    confirmed.symptom = r.symptom;
    confirmed.conclusion = r.conclusion;
    confirmed.scanner_codes = r.scanner_codes;
    WindowSave save;
    save.fields = edited_fields(r);
    save.mine = target.filled_from;
    save.mine.client_uuid = target.case_client_uuid;
    save.mine.status = "saved";
    cases::take_fields(save.mine, confirmed, save.fields);
    save.vehicle_known = r.vehicle_known;
    return save;
}

// Whether the mirror holds a server id for the case now: the cloud received it since the form
// was filled, which may have been from a local record.
bool cloud_holds_now(const m::SharedConnection& shared, const std::string& case_uuid) {
    if (!shared) return false;
    std::lock_guard lock(shared->mutex);
    if (!shared->connection.is_open()) return false;
    const auto id = m::case_external_id_on(shared->connection, case_uuid);
    return id && !id->empty();
}

}  // namespace

bool storage_refuses_edit(const EditTarget& target, bool local_only) {
    return local_only && !target.external_id.empty() && !is_local_id(target.external_id);
}

BrowserEditDone diagnostic_edit_refused(const EditTarget& target, const ui::SaveCaseResult& typed,
                                        std::optional<cases::CaseDetail> stored) {
    util::logger("app::cases").info("edit of diagnostic {} refused in local-only storage", target.diagnostic_id);
    BrowserEditDone done;
    done.follow_up.reload_vehicle = true;
    done.refusal = "local-mode-diagnostic-not-saved";
    done.unsaved_diagnostic =
        std::make_shared<const RefusedDiagnosticEdit>(RefusedDiagnosticEdit{target, typed, std::move(stored)});
    return done;
}

BrowserEditDone saved_diagnostic_edit(const m::SharedConnection& mirror, const EditTarget& target,
                                      const ui::SaveCaseResult& r) {
    // The mode as it stands when the edit acts: the edits asked for before it may have held the
    // worker while another window chose local-only storage. One answer for all it stores.
    const bool local_only = settings::local_only_storage_now();
    if (storage_refuses_edit(target, local_only) ||
        (local_only && cloud_holds_now(mirror, target.case_client_uuid))) {
        return diagnostic_edit_refused(target, r, find_case_detail(mirror, target.diagnostic_id));
    }
    BrowserEditDone done;
    done.follow_up.reload_vehicle = true;
    const SavedVersion saved = save_over_stored_version(mirror, edit_as_save(target, r), local_only);
    if (saved.queued) start_upload_drains();
    if (saved.error) {
        done.status_text = failure_notice("save-case-save-error", *saved.error);
    } else {
        done.hint = local_only ? "save-case-updated-local" : "save-case-updated";
    }
    return done;
}

void apply_edit_to_open_case(CurrentCase& open, const ui::SaveCaseResult& r) {
    open.take_form_fields(r, edited_fields(r));
}

void take_back_edit(CurrentCase& open, const RefusedDiagnosticEdit& refused) {
    if (!refused.stored) return;
    const cases::CaseDetail& d = *refused.stored;
    const ui::SaveCaseResult& r = refused.typed;
    if (d.plate) open.plate = *d.plate;
    if (!r.vehicle_known) {
        open.make = d.vehicle_make;
        open.model = d.vehicle_model;
        open.owner = d.owner_name;
    }
    open.km = d.vehicle_km;
    open.distance_unit = cases::is_miles(d.vehicle_distance_unit) ? settings::DistanceUnit::MI : settings::DistanceUnit::KM;
    if (r.symptom) open.symptom = d.symptom;
    open.conclusion = d.conclusion;
    open.scanner_codes = d.scanner_codes;
}

}  // namespace app
