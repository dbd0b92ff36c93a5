/*
 * Moves the open case between its three shapes: the confirmed save form, the working copy held in
 * memory and the CaseDetail record. A new case takes the whole form and gets fresh ids, while a
 * later form passes through form_changes, which narrows the changed set, and then
 * take_form_fields, which copies just that set. The conversion to a CaseDetail builds a separate
 * record and leaves the case untouched.
 */
#include "app/cases/current_case.hpp"

#include <chrono>
#include <utility>

#include <fmt/format.h>

#include "cases/model/json_tree.hpp"
#include "ui/case_forms/save_case_form.hpp"
#include "util/uuid.hpp"

namespace app {

bool operator==(const CaptureEntry& a, const CaptureEntry& b) {
    if (a.capture_uuid != b.capture_uuid || a.media_uuid != b.media_uuid ||
        a.background_media_uuid != b.background_media_uuid || a.annotations.has_value() != b.annotations.has_value()) {
        return false;
    }
    if (!a.annotations) return true;
    std::string ta, tb;
    write_json_value(ta, *a.annotations);
    write_json_value(tb, *b.annotations);
    return ta == tb;
}

const char* distance_unit_text(settings::DistanceUnit unit) { return unit == settings::DistanceUnit::MI ? "MI" : "KM"; }

// A time ending in "10:00:00.120Z" becomes "10:00:00.12+00:00", and one ending in "10:00:00.000Z"
// becomes "10:00:00+00:00".
std::string rfc3339_plus_zero(const util::UtcDateTime& t) {
    std::string text = util::format_rfc3339(t);  // "...Z", fraction in 3, 6 or 9 digits
    if (!text.empty() && text.back() == 'Z') text.pop_back();
    const auto dot = text.find('.');
    // Zeros are trimmed only behind a dot; without this test "10:00:00" would lose its seconds.
    // The dot also stops the loop.
    if (dot != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    return text + "+00:00";
}

std::string utc_now_rfc3339() {
    return rfc3339_plus_zero(util::UtcDateTime::from_time_point(std::chrono::system_clock::now()));
}

cases::CaseDetail CurrentCase::to_case_detail() const {
    cases::CaseDetail d;
    d.client_uuid = case_uuid;
    d.status = "saved";
    // An empty plate leaves the record's plate unset instead of storing empty text.
    if (!plate.empty()) d.plate = plate;
    d.vehicle_make = make;
    d.vehicle_model = model;
    d.owner_name = owner;
    d.problem_client_uuid = problem_uuid;
    d.problem_label = problem_label;
    d.vehicle_km = km;
    d.vehicle_distance_unit = distance_unit_text(distance_unit);
    d.symptom = symptom;
    d.conclusion = conclusion;
    d.scanner_codes = scanner_codes;
    d.created_at = created_at;
    for (const CaptureEntry& e : captures) {
        cases::CaseCaptureDetail c;
        c.client_uuid = e.capture_uuid;
        c.kind = "screenshot";
        if (e.annotations) c.annotations = cases::JsonTree::from_value(*e.annotations);
        if (e.media_uuid) c.media.push_back({*e.media_uuid, "screenshot", std::nullopt});
        if (e.background_media_uuid) c.media.push_back({*e.background_media_uuid, "background", std::nullopt});
        d.captures.push_back(std::move(c));
    }
    // Added before the clips are placed, so that clips naming this capture join it, and listed
    // even when it has no clips.
    if (video_capture_uuid) d.captures.push_back({*video_capture_uuid, "video", std::nullopt, {}});
    for (const ClipRef& clip : clips) {
        cases::MediaRef ref{clip.media_uuid, "video_clip", clip.duration_ms};
        bool placed = false;
        // The search includes captures added by earlier clips: two clips naming an unlisted
        // capture give one new entry holding both.
        for (cases::CaseCaptureDetail& c : d.captures) {
            if (c.client_uuid == clip.capture_uuid) {
                c.media.push_back(ref);
                placed = true;
                break;
            }
        }
        if (!placed) d.captures.push_back({clip.capture_uuid, "video", std::nullopt, {std::move(ref)}});
    }
    return d;
}

// An absent complaint or problem counts as unchanged, so it can't erase the one the case has. The
// other optional fields stay in the set, and a conclusion the user emptied does clear the stored
// one.
cases::CaseFields CurrentCase::form_changes(const ui::SaveCaseResult& form) {
    cases::CaseFields changed = form.changed;
    if (!form.symptom) changed.remove(cases::CaseField::Symptom);
    if (!form.problem_id) changed.remove(cases::CaseField::Problem);
    return changed;
}

void CurrentCase::apply_save_form(ui::SaveCaseResult form) {
    // The flags and the changed set are read before the form is moved away.
    const bool known = form.vehicle_known;
    const bool reopen = form.reopen_problem;
    const cases::CaseFields changed = form_changes(form);
    take_form_fields(std::move(form), changed);
    vehicle_known = known;
    if (reopen) reopen_problem = true;
}

void CurrentCase::take_form_fields(ui::SaveCaseResult form, cases::CaseFields changed) {
    using cases::CaseField;
    if (changed.has(CaseField::Plate)) plate = std::move(form.plate);
    if (changed.has(CaseField::Vehicle)) {
        make = std::move(form.make);
        model = std::move(form.model);
        owner = std::move(form.owner);
    }
    if (changed.has(CaseField::Km)) km = form.km;
    if (changed.has(CaseField::DistanceUnit)) distance_unit = form.distance_unit;
    if (changed.has(CaseField::Symptom)) symptom = std::move(form.symptom);
    if (changed.has(CaseField::Conclusion)) conclusion = std::move(form.conclusion);
    if (changed.has(CaseField::ScannerCodes)) scanner_codes = std::move(form.scanner_codes);
    if (changed.has(CaseField::Problem)) {
        problem_uuid = std::move(form.problem_id);
        // Without a label in the form the old one stays, even though the problem id was just
        // replaced.
        if (form.problem_label) problem_label = std::move(form.problem_label);
    }
}

CurrentCase CurrentCase::from_save_result(ui::SaveCaseResult form, std::string now_rfc3339) {
    CurrentCase c;
    c.case_uuid = util::new_uuid_v4();
    c.problem_uuid = form.problem_id ? std::move(*form.problem_id) : util::new_uuid_v4();
    // A new problem is labelled by its complaint; an existing one keeps the label the form showed.
    c.problem_label = form.symptom ? form.symptom : form.problem_label;
    c.plate = std::move(form.plate);
    c.make = std::move(form.make);
    c.model = std::move(form.model);
    c.owner = std::move(form.owner);
    c.km = form.km;
    c.distance_unit = form.distance_unit;
    // Moved only now, because the label above is copied from it.
    c.symptom = std::move(form.symptom);
    c.conclusion = std::move(form.conclusion);
    c.scanner_codes = std::move(form.scanner_codes);
    c.created_at = std::move(now_rfc3339);
    c.reopen_problem = form.reopen_problem;
    c.vehicle_known = form.vehicle_known;
    return c;
}

}  // namespace app
