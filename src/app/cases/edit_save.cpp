#include "app/cases/edit_save.hpp"

#include "app/browser/edits.hpp"
#include "app/cases/open.hpp"
#include "app/cases/save.hpp"
#include "cases/mirror/case_details.hpp"

namespace app {

namespace m = cases::mirror;

namespace {

// The complaint the edited diagnostic keeps: the form's when it asked for one (a diagnostic
// without a problem), otherwise the one the diagnostic had.
std::optional<std::string> edited_complaint(const EditTarget& target, const ui::SaveCaseResult& r) {
    return r.symptom ? r.symptom : target.symptom;
}

}  // namespace

BrowserEditDone saved_diagnostic_edit(const m::SharedConnection& mirror, const EditTarget& target,
                                      const ui::SaveCaseResult& r, bool local_only) {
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

}  // namespace app
