/*
 * Draws the save-case dialog as a scrolling form above a footer that stays in view. The widgets
 * edit the fields of SaveCaseDialog directly, and its methods do the plate lookup, the problem
 * choice, saving and cancelling. show_viewport draws the form first, then the footer, and handles
 * the keys last, because Enter depends on whether the form found a multi-line field active in this
 * frame.
 */
#include "ui/case_forms/save_case_dialog.hpp"

#include <algorithm>
#include <string>

#include "cases/plate.hpp"
#include "i18n/messages.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/limited_field.hpp"

namespace ui::save_case_dialog {

namespace {

constexpr float kFieldWidth = 460.0f;
constexpr float kTextAreaWidth = 660.0f;
// The height kept for the footer while it shows no error; show_viewport adds a line when there is
// one.
constexpr float kFooterHeight = 86.0f;
const ImVec4 kNoteColor{160 / 255.0f, 160 / 255.0f, 160 / 255.0f, 1.0f};
const ImVec4 kErrorColor{1.0f, 0.0f, 0.0f, 1.0f};
const ImVec4 kReopenColor{200 / 255.0f, 140 / 255.0f, 60 / 255.0f, 1.0f};

std::string text(std::string_view id) { return i18n::messages::tr_display(id); }
std::string required(std::string_view id) { return text(id) + " *"; }

// Any status other than "resolved" is shown as open.
std::string choice_text(const ProblemChoice& c) {
    const char* status = c.status == "resolved" ? "problem-status-resolved" : "problem-status-open";
    return c.label + " (" + text(status) + ")";
}

void vehicle_grid(SaveCaseDialog& s) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {10, 8});
    if (ImGui::BeginTable("##save-case-grid", 2, ImGuiTableFlags_SizingFixedFit)) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(required("save-case-plate").c_str());
        ImGui::TableNextColumn();
        ImGui::BeginDisabled(s.plate_locked);
        if (!s.plate_locked) take_focus(s.focus_plate);
        const bool changed =
            limited_field("##plate", s.plate, kPlateChars, kFieldWidth, "ABC1D23", false, Rewrite::Plate);
        // Normalised right after the edit, so the lookup below already works with the normalised
        // plate.
        if (changed) s.plate = cases::normalize_plate(s.plate);
        // Refers to the item drawn last, so it has to be read before another widget follows the
        // plate field.
        const bool lost_focus = ImGui::IsItemDeactivated();
        ImGui::EndDisabled();
        // A disabled item does not report hovering without this flag, and the tooltip is what
        // explains the lock.
        if (s.plate_locked && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
            ImGui::SetTooltip("%s", text("save-case-plate-locked").c_str());
        }
        // Runs in each frame the grid is drawn, also with both flags false; the method decides
        // whether a lookup is due.
        s.plate_lookup_trigger(changed, lost_focus);

        struct Row {
            const char* label;
            const char* id;
            std::string* value;
            size_t max;
        };
        // Each row points at a string of the state, so typing changes the dialog itself. The first
        // text is a message id, the second a widget id that stays invisible because of its "##".
        const Row rows[] = {{"save-case-make", "##make", &s.make, kMakeChars},
                            {"save-case-model", "##model", &s.model, kMakeChars},
                            {"save-case-owner", "##owner", &s.owner, kOwnerChars}};
        for (const Row& r : rows) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::AlignTextToFramePadding();
            ImGui::TextUnformatted(text(r.label).c_str());
            ImGui::TableNextColumn();
            ImGui::BeginDisabled(s.vehicle_known);
            limited_field(r.id, *r.value, r.max, kFieldWidth);
            ImGui::EndDisabled();
        }

        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(text("save-case-odometer").c_str());
        ImGui::TableNextColumn();
        take_focus(s.focus_km);
        if (limited_field("##km", s.km, kKmChars, 90.0f, nullptr, false, Rewrite::Digits)) keep_digits(s.km);
        ImGui::SameLine();
        const char* unit = s.distance_unit == settings::DistanceUnit::MI ? "mi" : "km";
        // Switches the unit and leaves the digits alone: 1000 km becomes 1000 mi, not 621. The
        // button keeps its old caption until the next frame, while the preview below already uses
        // the new unit.
        if (ImGui::Button(unit, {44, 0})) {
            s.distance_unit =
                s.distance_unit == settings::DistanceUnit::MI ? settings::DistanceUnit::KM : settings::DistanceUnit::MI;
        }
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text("distance-unit-toggle-hint").c_str());
        const std::string preview = format_odometer(s.km, s.distance_unit);
        if (!preview.empty()) {
            ImGui::SameLine();
            ImGui::TextDisabled("%s", preview.c_str());
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

void problem_part(SaveCaseDialog& s) {
    // A locked problem with a label is shown as plain text, and the return skips the choice list.
    if (s.problem_locked && s.locked_problem_label && !s.locked_problem_label->empty()) {
        ImGui::Dummy({0, 8});
        ImGui::TextUnformatted((text("save-case-problem") + ":").c_str());
        ImGui::SameLine();
        ImGui::TextUnformatted(s.locked_problem_label->c_str());
        return;
    }
    if (s.problem_choices.empty()) return;
    ImGui::Dummy({0, 8});
    ImGui::TextUnformatted(text("save-case-problem").c_str());
    // selected_choice counts from 1, with 0 for a new problem. With three choices, 2 shows
    // problem_choices[1], and 4 is out of range and shows the text for a new problem.
    const std::string current = s.selected_choice == 0 || s.selected_choice > s.problem_choices.size()
                                    ? text("save-case-problem-new")
                                    : choice_text(s.problem_choices[s.selected_choice - 1]);
    ImGui::SetNextItemWidth(330);
    if (ImGui::BeginCombo("##problem", current.c_str())) {
        if (ImGui::Selectable(text("save-case-problem-new").c_str(), s.selected_choice == 0)) s.choose_problem(0);
        for (size_t i = 0; i < s.problem_choices.size(); ++i) {
            // Two choices may have the same label and status; the index keeps their widget ids
            // apart.
            ImGui::PushID(static_cast<int>(i));
            if (ImGui::Selectable(choice_text(s.problem_choices[i]).c_str(), s.selected_choice == i + 1)) {
                s.choose_problem(i + 1);
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    // Tests the range again before indexing, since choose_problem may have changed the selection
    // just above.
    if (s.selected_choice >= 1 && s.selected_choice <= s.problem_choices.size() &&
        s.problem_choices[s.selected_choice - 1].status == "resolved") {
        ImGui::Dummy({0, 2});
        ImGui::TextColored(kReopenColor, "%s", text("save-case-reopen-warning").c_str());
    }
}

void form(SaveCaseDialog& s) {
    ImGui::Dummy({0, 6});
    vehicle_grid(s);
    if (s.vehicle_known) {
        ImGui::Dummy({0, 4});
        ImGui::PushStyleColor(ImGuiCol_Text, kNoteColor);
        ImGui::TextWrapped("%s", text("save-case-vehicle-readonly").c_str());
        ImGui::PopStyleColor();
    }
    problem_part(s);
    bool multiline = false;
    // The symptom is asked for only while no problem id is set.
    if (!s.problem_id) {
        ImGui::Dummy({0, 8});
        ImGui::TextUnformatted(required("save-case-symptom").c_str());
        limited_field("##symptom", s.symptom, kNotesChars, kTextAreaWidth, nullptr, true);
        // IsItemActive speaks of the field just drawn, so it is asked after each text area and the
        // answers are gathered.
        multiline |= ImGui::IsItemActive();
    }
    ImGui::Dummy({0, 6});
    ImGui::TextUnformatted(text("save-case-conclusion").c_str());
    take_focus(s.focus_conclusion);
    limited_field("##conclusion", s.conclusion, kNotesChars, kTextAreaWidth, nullptr, true);
    multiline |= ImGui::IsItemActive();
    ImGui::Dummy({0, 6});
    ImGui::TextUnformatted(text("save-case-scanner").c_str());
    limited_field("##scanner", s.scanner_codes, kScannerChars, kTextAreaWidth, nullptr, true);
    multiline |= ImGui::IsItemActive();
    // Read by show_viewport: while one of these areas is active, Enter belongs to the text and
    // does not save.
    s.multiline_focus = multiline;
    if (s.offer_first_capture) {
        ImGui::Dummy({0, 8});
        ImGui::Checkbox(text("save-case-save-first-capture").c_str(), &s.save_first_capture);
    }
}

// Here error holds a message id and is translated when drawn.
void footer(SaveCaseDialog& s) {
    ImGui::Dummy({0, 6});
    if (!s.error.empty()) {
        ImGui::TextColored(kErrorColor, "%s", text(s.error).c_str());
        ImGui::Dummy({0, 4});
    }
    // The floppy-disk glyph lies beyond the 16-bit glyph range of the GUI toolkit: the tick of
    // the other dialogs' confirm buttons stands in for it.
    if (icon_button("✓", text("save-case-save"))) s.submit();
    ImGui::SameLine();
    if (icon_button("✕", text("cancel"))) s.cancel();
    ImGui::Dummy({0, 4});
    ImGui::PushStyleColor(ImGuiCol_Text, kNoteColor);
    ImGui::TextWrapped("%s", text("save-case-vector-only").c_str());
    ImGui::PopStyleColor();
    ImGui::Dummy({0, 2});
}

}  // namespace

ImVec2 inner_size(std::optional<ImVec2> monitor_size) {
    float height = 560.0f;
    // Leaves 60 points of the monitor free within fixed limits: a height of 768 gives 708, cut to
    // 560; 500 gives 440; 300 gives 240, raised to 320.
    if (monitor_size) height = std::clamp(monitor_size->y - 60.0f, 320.0f, 560.0f);
    return {720.0f, height};
}

const char* title_id(const SaveCaseDialog& state) { return state.editing ? "save-case-edit-title" : "save-case-title"; }

void show_viewport(SaveCaseDialog& s, const DialogKeys& keys) {
    const float footer_height = kFooterHeight + (s.error.empty() ? 0.0f : ImGui::GetTextLineHeightWithSpacing() + 4);
    // The form gets what the footer leaves: 500 points available without an error give 414. The
    // lower limit keeps the height positive in a very small window, since zero or a negative value
    // has another meaning for BeginChild.
    const float form_height = std::max(40.0f, ImGui::GetContentRegionAvail().y - footer_height);
    if (ImGui::BeginChild("##save-case-form", {0, form_height})) form(s);
    // EndChild is required even when BeginChild returned false, unlike EndTable and EndCombo
    // above.
    ImGui::EndChild();
    footer(s);
    // Cancelling wins when Enter arrives in the same frame. Enter also needs s.open, read after
    // the footer's buttons have run, so a dialog they closed is not submitted again.
    if (keys.escape || keys.close_requested) {
        s.cancel();
    } else if (keys.enter && !s.multiline_focus && s.open) {
        s.submit();
    }
}

}  // namespace ui::save_case_dialog
