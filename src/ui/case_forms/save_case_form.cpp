/*
 * Keeps the save-case form's rules as plain state changes, without drawing anything. An opener
 * (reset, fill, edit_again or a prefill) replaces the whole state and ends with a snapshot of the
 * fields as a confirmation would read them. A new plate then leaves a request in pending_lookup,
 * and the answers come back through apply_vehicle_lookup and set_problem_choices. submit
 * validates, compares the fields with the snapshot and leaves a SaveCaseResult in result, while
 * cancel closes without making one.
 */
#include "ui/case_forms/save_case_form.hpp"

#include <charconv>
#include <utility>

#include "cases/plate.hpp"
#include "cases/text_trim.hpp"
#include "settings/settings_file.hpp"
#include "settings/store.hpp"

namespace ui {

namespace {

// Blank text becomes nullopt, so a field holding only spaces compares equal to an empty one in
// changed_fields.
std::optional<std::string> trimmed_or_none(std::string_view text) {
    const std::string_view t = cases::trim_white_space(text);
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

// The fields of `confirmed` that differ from the form as it was shown: make, model and owner only
// while the vehicle is not known (a known vehicle's come from its row, not from the user).
cases::CaseFields changed_fields(const SaveCaseResult& shown, const SaveCaseResult& confirmed) {
    using cases::CaseField;
    cases::CaseFields f;
    const auto note = [&](bool differs, CaseField field) {
        if (differs) f.add(field);
    };
    note(confirmed.plate != shown.plate, CaseField::Plate);
    // Going from a known to an unknown vehicle counts by itself, even if the three texts are
    // equal, because the details are then the user's own.
    note(!confirmed.vehicle_known && (shown.vehicle_known || confirmed.make != shown.make ||
                                      confirmed.model != shown.model || confirmed.owner != shown.owner),
         CaseField::Vehicle);
    note(confirmed.km != shown.km, CaseField::Km);
    note(confirmed.distance_unit != shown.distance_unit, CaseField::DistanceUnit);
    note(confirmed.symptom != shown.symptom, CaseField::Symptom);
    note(confirmed.conclusion != shown.conclusion, CaseField::Conclusion);
    note(confirmed.scanner_codes != shown.scanner_codes, CaseField::ScannerCodes);
    // Reopening is a change to the problem even when its id is the one shown.
    note(confirmed.problem_id != shown.problem_id || confirmed.reopen_problem, CaseField::Problem);
    return f;
}

}  // namespace

// Counts lead bytes only and cuts at the lead byte of the first surplus character, so no UTF-8
// sequence is split. With a limit of 2, "aéb" (bytes 61 C3 A9 62) is cut at index 3 and leaves
// "aé".
void truncate_chars(std::string& text, size_t max_chars) {
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // continuation byte
        if (chars == max_chars) {
            text.resize(i);
            return;
        }
        ++chars;
    }
}

// The plain range test does not depend on the locale and also removes the bytes of non-ASCII
// characters.
void keep_digits(std::string& text) { std::erase_if(text, [](char c) { return c < '0' || c > '9'; }); }

std::string format_odometer(std::string_view text, settings::DistanceUnit unit) {
    std::string digits(text);
    keep_digits(digits);
    if (digits.empty()) return {};
    std::string out;
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        // A dot goes in wherever a multiple of three digits remains: "12345" gets one at i = 2 (5
        // - 2 = 3) and gives "12.345". Without i > 0, "123456" would begin with a dot.
        if (i > 0 && (n - i) % 3 == 0) out += '.';
        out += digits[i];
    }
    out += unit == settings::DistanceUnit::MI ? " mi" : " km";
    return out;
}

void SaveCaseDialog::reset() {
    const settings::DistanceUnit unit = settings::read([](const settings::Settings& s) { return s.distance_unit; });
    *this = SaveCaseDialog{};
    // The assignment above also dropped any untaken result, pending lookup and error, so the unit
    // and the flags must be set after it.
    distance_unit = unit;
    save_first_capture = offer_first_capture = focus_plate = open = true;
    remember_shown();
}

SaveCaseResult SaveCaseDialog::read_fields() const {
    SaveCaseResult r;
    std::string digits = km;
    keep_digits(digits);
    // "120.500" is read as 120500. Without digits, or with a number too large for int32_t, km
    // stays empty.
    if (!digits.empty()) {
        int32_t value = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (ec == std::errc{} && end == digits.data() + digits.size()) r.km = value;
    }
    r.plate = cases::normalize_plate(plate);
    r.make = trimmed_or_none(make);
    r.model = trimmed_or_none(model);
    r.owner = trimmed_or_none(owner);
    // With an existing problem chosen the complaint is left out of the result, but its text stays
    // in the form and counts again if the user returns to a new problem.
    if (!problem_id) r.symptom = trimmed_or_none(symptom);
    r.conclusion = trimmed_or_none(conclusion);
    r.scanner_codes = trimmed_or_none(scanner_codes);
    r.problem_id = problem_id;
    r.distance_unit = distance_unit;
    r.vehicle_known = vehicle_known;
    return r;
}

void SaveCaseDialog::remember_shown() {
    shown = read_fields();
    // Clearing this here means that edit_again must set carried after its last snapshot.
    carried = {};
}

void SaveCaseDialog::fill(std::string plate_text, std::optional<std::string> make_text,
                          std::optional<std::string> model_text, std::optional<std::string> owner_text,
                          std::optional<int32_t> km_value, settings::DistanceUnit unit,
                          std::optional<std::string> symptom_text, std::optional<std::string> conclusion_text,
                          std::optional<std::string> scanner_text) {
    reset();
    plate = std::move(plate_text);
    make = make_text.value_or("");
    model = model_text.value_or("");
    owner = owner_text.value_or("");
    km = km_value ? std::to_string(*km_value) : std::string{};
    distance_unit = unit;
    symptom = symptom_text.value_or("");
    conclusion = conclusion_text.value_or("");
    scanner_codes = scanner_text.value_or("");
    offer_first_capture = false;
    // plate_lookup_trigger compares against this value, so leaving the plate field unchanged asks
    // for nothing.
    looked_up_plate = cases::normalize_plate(plate);
    remember_shown();
}

void SaveCaseDialog::lock_for_edit(std::optional<std::string> problem, std::optional<std::string> problem_label) {
    // A diagnostic without a problem leaves the chooser unlocked.
    if (problem) {
        problem_id = std::move(problem);
        problem_locked = true;
        locked_problem_label = std::move(problem_label);
    }
    vehicle_known = plate_locked = editing = true;
    focus_plate = focus_km = false;
    focus_conclusion = true;
    // Taken again after fill because the snapshot includes problem_id and vehicle_known, and drops
    // the complaint once a problem is set. The older snapshot would make submit report these as
    // the user's changes.
    remember_shown();
}

// `c` must not be this form's own result: fill begins with reset, which destroys it, and `c` is
// read again afterwards.
void SaveCaseDialog::edit_again(const SaveCaseResult& c) {
    fill(c.plate, c.make, c.model, c.owner, c.km, c.distance_unit, c.symptom, c.conclusion, c.scanner_codes);
    lock_for_edit(c.problem_id, c.problem_label);
    // lock_for_edit marked the vehicle as known. The confirmed value is put back so that edits to
    // an unknown vehicle's make, model and owner still count.
    vehicle_known = c.vehicle_known;
    remember_shown();
    // What the refused confirmation changed is still the user's change.
    carried = c.changed;
}

void SaveCaseDialog::prefill_vehicle(std::string plate_text, std::optional<std::string> make_text,
                                     std::optional<std::string> model_text, std::optional<std::string> owner_text) {
    reset();
    plate = std::move(plate_text);
    make = make_text.value_or("");
    model = model_text.value_or("");
    owner = owner_text.value_or("");
    vehicle_known = plate_locked = from_browser = true;
    focus_plate = false;
    focus_km = true;
    looked_up_plate = cases::normalize_plate(plate);
    // Asked for directly, since plate_lookup_trigger does nothing while the plate is locked.
    pending_lookup = looked_up_plate;
    remember_shown();
}

void SaveCaseDialog::prefill_problem(std::string plate_text, std::optional<std::string> make_text,
                                     std::optional<std::string> model_text, std::optional<std::string> owner_text,
                                     std::optional<std::string> problem, std::optional<std::string> problem_label) {
    const settings::DistanceUnit unit = settings::read([](const settings::Settings& s) { return s.distance_unit; });
    fill(std::move(plate_text), std::move(make_text), std::move(model_text), std::move(owner_text), std::nullopt, unit,
         std::nullopt, std::nullopt, std::nullopt);
    // fill switched this off, but this is a new diagnostic.
    offer_first_capture = true;
    problem_id = std::move(problem);
    locked_problem_label = std::move(problem_label);
    problem_locked = vehicle_known = plate_locked = from_browser = true;
    focus_plate = false;
    focus_km = true;
    remember_shown();
}

void SaveCaseDialog::apply_vehicle_lookup(std::optional<std::string> make_text, std::optional<std::string> model_text,
                                          std::optional<std::string> owner_text) {
    if (!open) return;
    make = make_text.value_or("");
    model = model_text.value_or("");
    owner = owner_text.value_or("");
    // The snapshot is not retaken: changed_fields ignores make, model and owner while the vehicle
    // is known.
    vehicle_known = true;
}

void SaveCaseDialog::set_problem_choices(std::vector<ProblemChoice> choices) {
    if (!open || problem_locked) return;
    problem_choices = std::move(choices);
    // The old index would point into a different list, so the choice falls back to a new problem.
    selected_choice = 0;
    problem_id.reset();
}

void SaveCaseDialog::plate_lookup_trigger(bool changed, bool lost_focus) {
    if (plate_locked) return;
    const std::string n = cases::normalize_plate(plate);
    // Typing the seventh character asks at once. Leaving the field then finds the same text in
    // looked_up_plate and does not ask again.
    const bool wanted = (changed && n.size() >= kPlateChars) || (lost_focus && !n.empty());
    if (!wanted || n == looked_up_plate) return;
    // A known vehicle's details belong to the previous plate and are cleared. Details typed for an
    // unknown vehicle are kept.
    if (vehicle_known) {
        make.clear();
        model.clear();
        owner.clear();
        vehicle_known = false;
    }
    if (!problem_locked) {
        problem_choices.clear();
        selected_choice = 0;
        problem_id.reset();
    }
    looked_up_plate = n;
    pending_lookup = n;
}

void SaveCaseDialog::choose_problem(size_t choice) {
    // Entry 0 is the new problem, so the largest valid choice equals the list's size: with two
    // problems, choice 2 selects problem_choices[1].
    if (choice == selected_choice || choice > problem_choices.size()) return;
    selected_choice = choice;
    if (choice == 0) {
        problem_id.reset();
    } else {
        problem_id = problem_choices[choice - 1].id;
    }
}

void SaveCaseDialog::cancel() {
    open = false;
    if (from_browser) return_to_browser = true;
}

void SaveCaseDialog::submit() {
    const std::string n = cases::normalize_plate(plate);
    if (n.empty()) {
        error = "save-case-plate-required";
        return;
    }
    if (n.size() != kPlateChars) {
        error = "save-case-plate-invalid";
        return;
    }
    const std::optional<std::string> complaint = trimmed_or_none(symptom);
    // An existing problem needs no complaint; a new one cannot be opened without it.
    if (!problem_id && !complaint) {
        error = "save-case-symptom-required";
        return;
    }
    SaveCaseResult r = read_fields();
    if (problem_id) {
        // A locked problem has no entry in problem_choices, so its label comes from the value
        // stored when it was locked.
        if (problem_locked && locked_problem_label) {
            r.problem_label = locked_problem_label;
        } else if (selected_choice >= 1 && selected_choice <= problem_choices.size()) {
            r.problem_label = problem_choices[selected_choice - 1].label;
        }
    }
    // Must be set before changed_fields runs, which reads it. It stays false for a new or locked
    // problem, where selected_choice is 0.
    r.reopen_problem = selected_choice >= 1 && selected_choice <= problem_choices.size() &&
                       problem_choices[selected_choice - 1].status == "resolved";
    r.save_first_capture = save_first_capture;
    r.changed = changed_fields(shown, r) | carried;
    // An edited diagnostic keeps its own unit without altering the default for new forms.
    if (!editing) {
        const settings::DistanceUnit unit = distance_unit;
        settings::update([&](settings::Settings& s) { s.distance_unit = unit; });
        // The file is written on a worker: the form is confirmed on the UI thread.
        settings::save_settings_in_background();
    }
    result = std::move(r);
    open = false;
}

}  // namespace ui
