/*
 * Asks where a picked diagnostic should open and records the reply. ask stores the id and clears
 * the earlier reply, show draws the question, and choose or cancel takes the id out and closes.
 * The caller learns the outcome from answer or cancelled.
 */
#include "ui/case_forms/open_target_dialog.hpp"

#include "i18n/messages.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/dialog_layout.hpp"

namespace ui {

void OpenTargetDialog::ask(std::string id) {
    diagnostic_id = std::move(id);
    answer.reset();
    open = true;
    cancelled = false;
    fit_frames = 2;
}

namespace open_target_dialog {

namespace {

std::string text(std::string_view id) { return i18n::messages::tr(id); }

}  // namespace

void choose(OpenTargetDialog& d, bool new_window) {
    // Taking the id out ties one answer to one question: a further call finds no id and leaves the
    // answer alone.
    if (auto id = std::exchange(d.diagnostic_id, std::nullopt)) d.answer = OpenTargetChoice{std::move(*id), new_window};
    d.open = false;
}

void cancel(OpenTargetDialog& d) {
    d.diagnostic_id.reset();
    d.cancelled = true;
    d.open = false;
}

bool show(OpenTargetDialog& d, const DialogKeys& keys) {
    const bool fitting = d.fit_frames > 0;
    // The pushes here and the pops below test the same constant, which keeps them balanced
    // although fit_frames changes later.
    if (fitting) {
        ImGui::PushStyleVar(ImGuiStyleVar_Alpha, 0.0f);
        ImGui::BeginDisabled();
    }
    ImGui::BeginGroup();
    ImGui::Dummy({0.0f, 4.0f});
    ImGui::TextUnformatted(text("open-target-question").c_str());
    ImGui::Dummy({0.0f, 14.0f});
    if (icon_button("\u2197", text("open-target-new-window"))) choose(d, true);
    ImGui::SameLine();
    if (icon_button("\u2713", text("open-target-this-window"))) choose(d, false);
    ImGui::SameLine();
    if (icon_button("\u2715", text("cancel"))) cancel(d);
    ImGui::EndGroup();
    if (fitting) {
        ImGui::EndDisabled();
        ImGui::PopStyleVar();
    }
    // Measures the group just ended, so no other item may be drawn between EndGroup and this call.
    fit_window_to_content(ImGui::GetItemRectSize(), ImVec2(16.0f, 20.0f), fitting);
    if (fitting) --d.fit_frames;
    // Enter has no meaning here.
    if (d.open && (keys.close_requested || keys.escape)) cancel(d);
    return fitting;
}

}  // namespace open_target_dialog

}  // namespace ui
