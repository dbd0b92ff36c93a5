// The rows of the sections General, Recording and Advanced, and the grid that holds the rows of
// the selected section.

#include <imgui.h>

#include <algorithm>
#include <string>

#include "i18n/messages.hpp"
#include "ui/settings/choice_lists.hpp"
#include "ui/settings/grid.hpp"
#include "ui/settings/sections.hpp"

namespace ui::settings_sections {

namespace grid = settings_grid;
namespace lists = settings_lists;

namespace {

// Draws the selected settings section as a two-column table, rebuilt each frame from the working
// copy in d.working. section_grid opens a table with the section's own id, hands over to the
// function that adds the section's rows, and closes the table. A row starts with grid::label_row,
// which moves to the value column and sets the width of the next item, so the widget has to come
// right after it. Text fields, sliders and checkboxes write straight into d.working, so an edit
// lands there in the same frame.
const char* grid_id(SettingsSection s) {
    switch (s) {
        case SettingsSection::General: return "settings_grid_general";
        case SettingsSection::Appearance: return "settings_grid_appearance";
        case SettingsSection::Recording: return "settings_grid_recording";
        case SettingsSection::Data: return "settings_grid_data";
        case SettingsSection::Advanced: return "settings_grid_advanced";
    }
    return "settings_grid_general";
}

// The text field edits a buffer resized to the text as it grows: no length limit.
int grow_buffer(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        auto* text = static_cast<std::string*>(data->UserData);
        // BufTextLen leaves out the terminating null, which std::string keeps by itself. The
        // resize may move the string to new storage, so Buf has to be pointed there or ImGui would
        // go on writing to the old block.
        text->resize(static_cast<size_t>(data->BufTextLen));
        data->Buf = text->data();
    }
    return 0;
}

// ImGui edits the string's own storage. The size passed is capacity() + 1 because the terminating
// null needs one char more than the capacity counts.
void text_field(const char* id, std::string& text) {
    ImGui::InputText(id, text.data(), text.capacity() + 1, ImGuiInputTextFlags_CallbackResize, grow_buffer, &text);
}

}  // namespace

void section_grid(SettingsDialogState& d) {
    if (!grid::begin(grid_id(d.section))) return;
    switch (d.section) {
        case SettingsSection::General: general_rows(d); break;
        case SettingsSection::Appearance: appearance_rows(d); break;
        case SettingsSection::Recording: recording_rows(d); break;
        case SettingsSection::Data: data_rows(d); break;
        case SettingsSection::Advanced: advanced_rows(d); break;
    }
    grid::end();
}

void general_rows(SettingsDialogState& d) {
    settings::Settings& w = d.working;

    grid::label_row("language");
    if (ImGui::BeginCombo("##settings-language", w.locale.c_str())) {
        lists::language_list(w.locale);
        ImGui::EndCombo();
    }

    grid::label_row("user-name");
    text_field("##settings-user-name", w.user_name);

    grid::separator_row();

    grid::label_row("pressure-unit");
    // Copied before the list can change the unit, so the closed combo and the list's last argument
    // both use the unit this row began the frame with.
    const settings::PressureUnit before = w.pressure_unit;
    if (ImGui::BeginCombo("##settings-pressure-unit", std::string(settings::pressure_unit_symbol(before)).c_str())) {
        lists::pressure_unit_list(w.pressure_unit, w.atmospheric_pressure, before);
        ImGui::EndCombo();
    }

    grid::label_row("atmospheric-pressure");
    // The suffix follows a unit chosen in this frame.
    const std::string format = "%g " + std::string(settings::pressure_unit_symbol(w.pressure_unit));
    const double lo = 0.0, hi = 5000.0;
    // Runs whenever the row is drawn: a stored -3 becomes 0 without the user touching the field.
    // AlwaysClamp below covers what is typed into it.
    w.atmospheric_pressure = std::clamp(w.atmospheric_pressure, lo, hi);
    ImGui::DragScalar("##settings-atmospheric-pressure", ImGuiDataType_Double, &w.atmospheric_pressure, 0.1f, &lo,
                      &hi, format.c_str(), ImGuiSliderFlags_AlwaysClamp);

    grid::label_row("transducer-type");
    // An unset type is only displayed as ZXQ; showing it does not store it.
    const auto shown = w.transducer_type.value_or(settings::TransducerType::ZXQ);
    if (ImGui::BeginCombo("##settings-transducer", std::string(settings::enum_name(shown)).c_str())) {
        lists::transducer_type_list(w.transducer_type);
        ImGui::EndCombo();
    }
}

void recording_rows(SettingsDialogState& d) {
    settings::Settings& w = d.working;

    grid::label_row("recording-fps");
    // A stored 120 is written back as 60 the first time this row is drawn, and the suffix gives
    // the format "%.0f fps".
    grid::int_slider_field("##settings-fps", w.recording_fps, 5.0, 60.0, " fps");

    grid::label_row("recording-max-duration");
    grid::int_slider_field("##settings-max-duration", w.recording_max_duration_minutes, 1.0, 60.0, " min");

    grid::label_row("recording-quality");
    // Translated before the list runs, so a preset picked in this frame shows in the closed combo
    // from the next one.
    const std::string closed = i18n::messages::tr_display(settings::message_id(w.recording_quality_preset));
    if (ImGui::BeginCombo("##settings-quality", closed.c_str())) {
        lists::quality_preset_list(w.recording_quality_preset);
        ImGui::EndCombo();
    }

    grid::label_row("recording-hw-accel");
    grid::checkbox("##settings-hw-accel", w.recording_hw_accel);
}

void advanced_rows(SettingsDialogState& d) {
    settings::Settings& w = d.working;

    grid::label_row("software-renderer");
    grid::checkbox("##settings-software-renderer", w.force_software_renderer);
    grid::continuation_row();
    grid::note("software-renderer-note");

    grid::label_row("overlay-capturable");
    grid::checkbox("##settings-overlay-capturable", w.recording_overlay_capturable);
    grid::continuation_row();
    grid::note("overlay-capturable-note");
}

}  // namespace ui::settings_sections
