// The edit-vehicle dialog's window: a grid of four fields, a note, the validation message and
// the two buttons; fitted to its content in its first two frames.

#include <imgui.h>

#include "i18n/messages.hpp"
#include "ui/case_forms/edit_vehicle_dialog.hpp"
#include "ui/case_forms/save_case_form.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/dialog_layout.hpp"
#include "ui/widgets/limited_field.hpp"

namespace ui::edit_vehicle_dialog {

namespace {

constexpr float kFieldWidth = 280.0f;
const ImVec4 kNoteColor{160 / 255.0f, 160 / 255.0f, 160 / 255.0f, 1.0f};
const ImVec4 kErrorColor{210 / 255.0f, 90 / 255.0f, 80 / 255.0f, 1.0f};

std::string text(std::string_view id) { return i18n::messages::tr_display(id); }

// Starts a row, writes the label in the left column and moves to the right one, so the widget
// drawn next becomes the row's value. Must be called inside an open table.
void label(const std::string& s) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(s.c_str());
    ImGui::TableNextColumn();
}

void show_fields(EditVehicleDialog& d) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {10, 8});
    if (ImGui::BeginTable("##edit-vehicle-grid", 2, ImGuiTableFlags_SizingFixedFit)) {
        label(text("save-case-plate") + " *");
        take_focus(d.focus_plate);
        limited_field("##plate", d.plate, kPlateChars, kFieldWidth, "ABC1D23", false, Rewrite::Plate);
        label(text("save-case-make"));
        limited_field("##make", d.make, kMakeChars, kFieldWidth);
        label(text("save-case-model"));
        limited_field("##model", d.model, kMakeChars, kFieldWidth);
        label(text("save-case-owner"));
        limited_field("##owner", d.owner, kOwnerChars, kFieldWidth);
        // EndTable belongs to a BeginTable that returned true, whereas the style pop below has to
        // run in both cases.
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

void show_buttons(EditVehicleDialog& d) {
    // A refused save keeps the dialog open; its message was due above the buttons, so it appears
    // in the next frame.
    if (icon_button("\u2713", text("save-case-save"))) d.submit();
    ImGui::SameLine();
    if (icon_button("\u2715", text("cancel"))) d.open = false;
}

void show_body(EditVehicleDialog& d) {
    ImGui::Dummy({0, 6});
    show_fields(d);
    ImGui::Dummy({0, 8});
    // The scale is a factor, so the wanted 12 points are divided by the current size: a 16-point
    // font gives 0.75. It is set back to 1 before the error and buttons are drawn.
    ImGui::SetWindowFontScale(12.0f / ImGui::GetFontSize());
    ImGui::PushStyleColor(ImGuiCol_Text, kNoteColor);
    ImGui::TextUnformatted(text("edit-vehicle-note").c_str());
    ImGui::PopStyleColor();
    ImGui::SetWindowFontScale(1.0f);
    if (!d.error.empty()) {
        ImGui::Dummy({0, 6});
        ImGui::PushStyleColor(ImGuiCol_Text, kErrorColor);
        ImGui::TextUnformatted(d.error.c_str());
        ImGui::PopStyleColor();
    }
    ImGui::Dummy({0, 12});
    show_buttons(d);
}

}  // namespace

bool show_viewport(EditVehicleDialog& d, const DialogKeys& keys) {
    // Read before the countdown below: starting from 2, two calls return true and the third
    // returns false.
    const bool fitting = d.fit_frames > 0;
    // The group turns the whole body into one item, whose size GetItemRectSize then reports for
    // the fitting.
    ImGui::BeginGroup();
    show_body(d);
    ImGui::EndGroup();
    fit_window_to_content(ImGui::GetItemRectSize(), ImVec2(16.0f, 20.0f), fitting);
    if (fitting) --d.fit_frames;
    // A button may have closed the dialog during show_body; leaving here keeps Enter in the same
    // frame from submitting a second time.
    if (!d.open) return fitting;
    if (keys.close_requested || keys.escape) {
        d.open = false;
    } else if (keys.enter) {
        d.submit();
    }
    return fitting;
}

}  // namespace ui::edit_vehicle_dialog
