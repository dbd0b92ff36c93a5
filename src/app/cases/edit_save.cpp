#include "app/cases/edit_save.hpp"

#include <mutex>

#include "app/browser/edits.hpp"
#include "app/cases/open.hpp"
#include "app/cases/save.hpp"
#include "cases/distance_unit.hpp"
#include "cases/mirror/case_details.hpp"
#include "settings/storage_mode.hpp"
#include "util/logging.hpp"

namespace app {

namespace m = cases::mirror;

namespace {

// The complaint the edited diagnostic keeps: the form's when it asked for one (a diagnostic
// without a problem), otherwise the one the diagnostic had.
std::optional<std::string> edited_complaint(const EditTarget& target, const ui::SaveCaseResult& r) {
    return r.symptom ? r.symptom : target.symptom;
}

// The label the edit gives the diagnostic's problem: the complaint the form asked for, when the
// diagnostic has a problem and the form asked for one.
std::optional<std::string> edited_problem_label(const EditTarget& target, const ui::SaveCaseResult& r) {
    if (!target.problem_client_uuid) return std::nullopt;
    return problem_payload(*target.problem_client_uuid, r.symptom).label;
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
    std::optional<cases::ProblemPayload> problem;
    if (target.problem_client_uuid) problem = problem_payload(*target.problem_client_uuid, r.symptom);
    const bool known = r.vehicle_known;
    const cases::CasePayload payload = build_case_payload(
        target.case_client_uuid, r.plate, known ? std::nullopt : r.make, known ? std::nullopt : r.model,
        known ? std::nullopt : r.owner, r.km, distance_unit_text(r.distance_unit), edited_complaint(target, r),
        r.conclusion, r.scanner_codes, problem);
    std::optional<std::string> error;
    if (auto queued = queue_case_upload(payload, local_only); !queued) error = queued.error();
    if (auto stored = store_edited_diagnostic(mirror, target, r, problem ? problem->label : std::nullopt);
        !stored && !error) {
        error = stored.error();
    }
    if (error) {
        done.status_text = failure_notice("save-case-save-error", *error);
    } else {
        done.hint = local_only ? "save-case-updated-local" : "save-case-updated";
    }
    return done;
}

util::Status store_edited_diagnostic(const m::SharedConnection& shared, const EditTarget& target,
                                     const ui::SaveCaseResult& r, const std::optional<std::string>& problem_label) {
    // A diagnostic of a problem is edited without its complaint (the form does not offer it): it
    // keeps the one it had, and the problem's label stays unless the form gave a new one.
    const std::optional<std::string> complaint = edited_complaint(target, r);
    const char* unit = distance_unit_text(r.distance_unit);
    std::optional<cases::CaseDetail> cached = find_case_detail(shared, target.diagnostic_id);
    if (cached) {
        cached->plate = r.plate;
        if (!r.vehicle_known) {
            cached->vehicle_make = r.make;
            cached->vehicle_model = r.model;
            cached->owner_name = r.owner;
        }
        cached->vehicle_km = r.km;
        cached->vehicle_distance_unit = unit;
        cached->symptom = complaint;
        cached->conclusion = r.conclusion;
        cached->scanner_codes = r.scanner_codes;
        if (problem_label) cached->problem_label = problem_label;
    }
    if (!shared) return util::fail("no mirror");
    std::lock_guard lock(shared->mutex);
    if (!shared->connection.is_open()) return util::fail("no mirror");
    m::MirrorConnection& c = shared->connection;
    return m::in_transaction(c, [&]() -> util::Status {
        if (cached) QRV_TRY(m::upsert_case_detail(c, *cached));
        QRV_TRY(m::run_statement(c,
                                 "UPDATE diagnostics SET vehicle_km = ?1, vehicle_distance_unit = ?2, symptom = ?3,"
                                 " conclusion = ?4, scanner_codes = ?5 WHERE external_id = ?6",
                                 r.km, unit, complaint, r.conclusion, r.scanner_codes, target.diagnostic_id));
        if (target.problem_client_uuid && problem_label) {
            QRV_TRY(m::run_statement(c, "UPDATE problems SET label = ?1 WHERE client_uuid = ?2", *problem_label,
                                     *target.problem_client_uuid));
        }
        return {};
    });
}

void apply_edit_to_open_case(CurrentCase& open, const EditTarget& target, const ui::SaveCaseResult& r) {
    open.plate = r.plate;
    if (!r.vehicle_known) {
        open.make = r.make;
        open.model = r.model;
        open.owner = r.owner;
    }
    open.km = r.km;
    open.distance_unit = r.distance_unit;
    if (r.symptom) open.symptom = r.symptom;
    open.conclusion = r.conclusion;
    open.scanner_codes = r.scanner_codes;
    if (auto label = edited_problem_label(target, r)) open.problem_label = std::move(label);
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
    if (edited_problem_label(refused.target, r)) open.problem_label = d.problem_label;
}

}  // namespace app
