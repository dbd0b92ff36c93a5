/*
 * Draws selectable entries with Dear ImGui and writes a clicked value straight into the caller's
 * field, reporting whether it changed. Most lists share one template that ignores a click on the
 * current value; the language and transducer lists do their own check. The pressure list also
 * rescales the stored pressure, so a new unit keeps the same physical value. Nothing is kept
 * between frames: the caller owns all the data.
 */
#include "ui/settings/choice_lists.hpp"

#include <imgui.h>

#include "i18n/messages.hpp"

namespace ui::settings_lists {

namespace {

using settings::PressureUnit;

constexpr double kPsiPerKpa = 0.145038;

// One selectable entry; a click on an entry other than the current value stores it.
template <class T>
bool choice(T& field, const T& value, const std::string& text) {
    const bool selected = field == value;
    if (ImGui::Selectable(text.c_str(), selected) && !selected) {
        field = value;
        return true;
    }
    return false;
}

}  // namespace

// The outer switch picks the target and the ifs pick the source, so each final return in a case
// handles the one source left over. For 1013.25 millibar to PSI: 1013.25 * 0.1 = 101.325 kPa, then
// * 0.145038 gives about 14.696.
double convert_pressure(double x, PressureUnit from, PressureUnit to) {
    if (from == to) return x;
    switch (to) {
        case PressureUnit::KPA:
            if (from == PressureUnit::PSI) return x / kPsiPerKpa;
            if (from == PressureUnit::BAR) return x * 100.0;
            return x * 0.1;
        case PressureUnit::PSI:
            if (from == PressureUnit::KPA) return x * kPsiPerKpa;
            if (from == PressureUnit::BAR) return x * 100.0 * kPsiPerKpa;
            return x * 0.1 * kPsiPerKpa;
        case PressureUnit::BAR:
            if (from == PressureUnit::KPA) return x * 0.01;
            if (from == PressureUnit::PSI) return x / kPsiPerKpa * 0.01;
            return x * 0.1 * 0.01;
        case PressureUnit::MILLIBAR:
            if (from == PressureUnit::KPA) return x * 10.0;
            if (from == PressureUnit::PSI) return x / kPsiPerKpa * 10.0;
            return x * 100.0 * 10.0;
    }
    // Reached only when `to` is none of the four units; the value passes through unconverted.
    return x;
}

bool language_list(std::string& locale) {
    bool changed = false;
    for (std::string_view tag : kLanguageTags) {
        const bool selected = locale == tag;
        ImGui::PushID(tag.data(), tag.data() + tag.size());
        // The tag is copied into a string because a string_view need not end in a null, which
        // Selectable relies on.
        if (ImGui::Selectable(std::string(tag).c_str(), selected) && !selected) {
            locale = std::string(tag);
            changed = true;
        }
        ImGui::PopID();
    }
    return changed;
}

bool pressure_unit_choice(PressureUnit& unit, PressureUnit value, std::string_view text) {
    return choice(unit, value, std::string(text));
}

bool pressure_unit_list(PressureUnit& unit, double& atmospheric_pressure, PressureUnit before) {
    bool changed = false;
    for (uint8_t i = 0; i < 4; ++i) {
        const auto value = static_cast<PressureUnit>(i);
        // The click has already overwritten `unit` when this returns true, so the conversion must
        // start from `before`.
        if (pressure_unit_choice(unit, value, settings::pressure_unit_symbol(value))) {
            atmospheric_pressure = convert_pressure(atmospheric_pressure, before, value);
            changed = true;
        }
    }
    return changed;
}

bool transducer_type_list(std::optional<settings::TransducerType>& type) {
    bool changed = false;
    for (uint8_t i = 0; i < settings::EnumNames<settings::TransducerType>::names.size(); ++i) {
        const auto value = static_cast<settings::TransducerType>(i);
        // An empty optional equals no value, so with no type set nothing is highlighted and the
        // first click counts as a change.
        const bool selected = type == value;
        // Every click stores the entry, the selected one too (it may replace none).
        if (ImGui::Selectable(std::string(settings::enum_name(value)).c_str(), selected)) {
            changed = changed || !selected;
            type = value;
        }
    }
    return changed;
}

bool quality_preset_list(settings::RecordingQualityPreset& preset) {
    bool changed = false;
    for (uint8_t i = 0; i < 3; ++i) {
        const auto value = static_cast<settings::RecordingQualityPreset>(i);
        // `|=` still calls choice after a change; a short-circuiting `||` would leave the later
        // entries undrawn in that frame.
        changed |= choice(preset, value, i18n::messages::tr_display(settings::message_id(value)));
    }
    return changed;
}

bool storage_mode_list(uint8_t& choice_value) {
    bool changed = choice(choice_value, uint8_t{0}, i18n::messages::tr_display("case-storage-cloud"));
    changed |= choice(choice_value, uint8_t{1}, i18n::messages::tr_display("case-storage-local"));
    return changed;
}

}  // namespace ui::settings_lists
