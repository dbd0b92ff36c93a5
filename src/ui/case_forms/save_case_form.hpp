#pragma once
// The save-case form's state and rules, without the GUI toolkit: the form through which the user
// files the canvas as a diagnostic (plate, vehicle, problem, complaint, notes, scanner codes) or
// edits an existing one. The dialog (save_case_dialog.hpp) draws it; the frame loop opens it by
// writing this state, takes `pending_lookup` to look the plate up, and takes `result`.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cases/model/case_fields.hpp"
#include "settings/settings.hpp"

namespace ui {

// One existing problem of the looked-up vehicle.
struct ProblemChoice {
    std::string id;      // the problem's client uuid
    std::string label;   // its label, or "(no label)" in the current language
    std::string status;  // "open" or "resolved" (stored text; "open" when absent)

    friend bool operator==(const ProblemChoice&, const ProblemChoice&) = default;
};

// The confirmed form.
struct SaveCaseResult {
    std::optional<int32_t> km;
    std::string plate;  // normalised, 7 characters
    std::optional<std::string> make, model, owner;
    std::optional<std::string> symptom;  // only when a new problem is opened
    std::optional<std::string> conclusion, scanner_codes;
    std::optional<std::string> problem_id;
    std::optional<std::string> problem_label;  // the chosen existing problem's label, as the form showed it
    settings::DistanceUnit distance_unit = settings::DistanceUnit::KM;
    bool reopen_problem = false;
    bool save_first_capture = true;
    bool vehicle_known = false;
    // The fields the user changed from what the form showed when it was filled (make, model and
    // owner only while the vehicle is not known); a result made elsewhere counts every field.
    cases::CaseFields changed = cases::CaseFields::all();

    friend bool operator==(const SaveCaseResult&, const SaveCaseResult&) = default;
};

// Field limits, in characters.
inline constexpr size_t kPlateChars = 7;
inline constexpr size_t kMakeChars = 40;
inline constexpr size_t kOwnerChars = 80;
inline constexpr size_t kKmChars = 6;
inline constexpr size_t kNotesChars = 1000;
inline constexpr size_t kScannerChars = 2000;

struct SaveCaseDialog {
    std::optional<SaveCaseResult> result;
    std::string plate, make, model, owner, km, symptom, conclusion, scanner_codes;
    std::string error;  // a message id, shown in the footer; empty: none
    std::vector<ProblemChoice> problem_choices;
    std::string looked_up_plate;
    std::optional<std::string> problem_id;
    std::optional<std::string> locked_problem_label;
    std::optional<std::string> pending_lookup;
    size_t selected_choice = 0;  // 0: new problem; n: problem_choices[n - 1]
    bool open = false;
    settings::DistanceUnit distance_unit = settings::DistanceUnit::KM;
    bool save_first_capture = true;
    bool offer_first_capture = true;
    bool focus_plate = false, focus_km = false, focus_conclusion = false;
    bool editing = false;
    bool vehicle_known = false;
    bool plate_locked = false;
    bool multiline_focus = false;
    bool problem_locked = false;
    bool from_browser = false;
    bool return_to_browser = false;
    // What the form showed when it was filled, as a confirmation would read it, and the fields an
    // earlier confirmation of the same edit changed (edit_again): submit tells the user's changes
    // from them.
    SaveCaseResult shown;
    cases::CaseFields carried;

    // Clears and opens the form; the unit comes from the settings.
    void reset();
    // reset, then the given values; no first-capture option and no lookup of the given plate.
    void fill(std::string plate, std::optional<std::string> make, std::optional<std::string> model,
              std::optional<std::string> owner, std::optional<int32_t> km, settings::DistanceUnit unit,
              std::optional<std::string> symptom, std::optional<std::string> conclusion,
              std::optional<std::string> scanner_codes);
    // After `fill`: the form edits a saved diagnostic. Its plate and vehicle are locked, and its
    // problem (client uuid and label) when it has one; the keyboard goes to the conclusion.
    void lock_for_edit(std::optional<std::string> problem, std::optional<std::string> problem_label);
    // The edit confirmed as `confirmed`, open again with every field as it was confirmed: its
    // save was refused after the form had closed.
    void edit_again(const SaveCaseResult& confirmed);
    // A new diagnostic for a vehicle chosen in the browser (its problems are looked up).
    void prefill_vehicle(std::string plate, std::optional<std::string> make, std::optional<std::string> model,
                         std::optional<std::string> owner);
    // A new diagnostic for a problem chosen in the browser.
    void prefill_problem(std::string plate, std::optional<std::string> make, std::optional<std::string> model,
                         std::optional<std::string> owner, std::optional<std::string> problem_id,
                         std::optional<std::string> problem_label);
    // A lookup's answers; dropped while the form is closed (and choices while the problem is
    // locked).
    void apply_vehicle_lookup(std::optional<std::string> make, std::optional<std::string> model,
                              std::optional<std::string> owner);
    void set_problem_choices(std::vector<ProblemChoice> choices);

    // The plate field was edited or left: asks for a lookup of the normalised plate when it is
    // complete (edited, 7 or more characters) or left with something in it, and new.
    void plate_lookup_trigger(bool changed, bool lost_focus);
    // Chooses entry `choice` of the problem drop-down (0: a new problem).
    void choose_problem(size_t choice);
    // Cancel, Escape or the close button.
    void cancel();

    // Validates; on success sets `result` and closes, else sets `error`. A new diagnostic's unit
    // becomes the default for the next form (the settings are saved).
    void submit();

private:
    // The fields as a confirmation reads them, unchecked.
    [[nodiscard]] SaveCaseResult read_fields() const;
    // The form as filled now is what it shows: every later difference is the user's change.
    void remember_shown();
};

// The stored odometer as shown: digits grouped by three with ".", then " km" or " mi"; empty
// without a digit ("1234567" -> "1.234.567 km").
[[nodiscard]] std::string format_odometer(std::string_view text, settings::DistanceUnit unit);

// Keeps the first `max_chars` UTF-8 characters of `text`.
void truncate_chars(std::string& text, size_t max_chars);
// Removes every character that is not an ASCII digit.
void keep_digits(std::string& text);

}  // namespace ui
