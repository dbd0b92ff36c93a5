/*
 * Runs the language choice from start to confirmation. open_at_start builds the state, show draws
 * one frame and routes a pick to choose and an accepted dialog to confirm. The state object
 * carries the pick between frames, and confirm is the step that copies it into the settings.
 */
#include "ui/language_dialog.hpp"

#include <imgui.h>

#include "i18n/messages.hpp"
#include "settings/settings_file.hpp"
#include "settings/store.hpp"
#include "ui/widgets/buttons.hpp"

namespace ui::language_dialog {

std::string_view label_of(std::string_view tag) {
    for (const auto& entry : kLanguages) {
        if (entry.tag == tag) return entry.label;
    }
    return {};
}

LanguageDialogState open_at_start(const settings::Settings& s, std::string_view detected) {
    LanguageDialogState d;
    if (!s.ask_language_on_start) {
        // The interface language is not switched on this path; the locale is only recorded as the
        // selection.
        d.selected = s.locale;
        return d;
    }
    // With nothing detected the selection stays empty, which keeps OK disabled until the user
    // picks an entry.
    if (!detected.empty()) {
        i18n::messages::set_locale(detected);
        d.selected = std::string(detected);
    }
    d.open = true;
    d.finished = false;
    return d;
}

void choose(LanguageDialogState& d, std::string_view tag) {
    d.selected = std::string(tag);
    i18n::messages::set_locale(tag);
}

void confirm(LanguageDialogState& d) {
    // The settings change before the save is started, so that the file gets the new values. An
    // empty selection is not checked here; show does that before calling.
    settings::update([&](settings::Settings& s) {
        s.ask_language_on_start = false;
        s.locale = d.selected;
    });
    settings::save_settings_in_background();  // the file is written off the UI thread
    d.finished = true;
}

void show(LanguageDialogState& d, const DialogKeys& keys) {
    ImGui::Dummy(ImVec2(0.0f, 10.0f));
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(i18n::messages::tr("language").c_str());
    ImGui::SameLine();
    ImGui::SetNextItemWidth(200.0f);
    const std::string face(label_of(d.selected));
    if (ImGui::BeginCombo("##language", face.c_str())) {
        for (const auto& entry : kLanguages) {
            const std::string label(entry.label);
            if (ImGui::Selectable(label.c_str(), entry.tag == d.selected)) {
                choose(d, entry.tag);
                ImGui::CloseCurrentPopup();
            }
        }
        ImGui::EndCombo();
    }
    ImGui::Dummy(ImVec2(0.0f, 10.0f));

    // The button centred horizontally.
    const std::string text = button_text("✓", "OK");
    const float width = ImGui::CalcTextSize(text.c_str()).x + ImGui::GetStyle().FramePadding.x * 2.0f;
    const float available = ImGui::GetContentRegionAvail().x;
    // Skipped when the button is wider than the room, as the offset would turn negative. With 300
    // available and width 60 the button moves 120 to the right.
    if (available > width) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (available - width) * 0.5f);
    const bool has_selection = !d.selected.empty();
    if (dialog_button_enabled(has_selection, "✓", "OK")) confirm(d);

    // The finished test stops a second confirm, and a second save, when OK and a key arrive in the
    // same frame.
    if (!d.finished && has_selection && (keys.escape || keys.enter || keys.close_requested)) confirm(d);
}

}  // namespace ui::language_dialog
