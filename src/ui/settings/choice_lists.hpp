#pragma once
// The open lists of the settings' choice combos (language, pressure unit, transducer type,
// storage mode), the quality presets' list, and the conversion of the atmospheric pressure that
// a change of unit makes. The lists run while their combo is open and edit the working copy.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "settings/settings.hpp"

namespace ui::settings_lists {

// In display order; the text shown is the tag itself.
inline constexpr std::array<std::string_view, 4> kLanguageTags{"en", "pt_BR", "es", "it"};

// `x` in unit `from` converted into unit `to`, in the fixed order of operations through kPa
// (0.145038 psi per kPa); the same unit gives `x` unchanged. Not rounded.
[[nodiscard]] double convert_pressure(double x, settings::PressureUnit from, settings::PressureUnit to);

// The lists: each returns true when a click put a different value into its field.
bool language_list(std::string& locale);
// After each entry that changed the unit, the pressure is converted from the unit selected
// before the list was drawn (`before`) into the entry's.
bool pressure_unit_list(settings::PressureUnit& unit, double& atmospheric_pressure, settings::PressureUnit before);
bool pressure_unit_choice(settings::PressureUnit& unit, settings::PressureUnit value, std::string_view text);
bool transducer_type_list(std::optional<settings::TransducerType>& type);
bool quality_preset_list(settings::RecordingQualityPreset& preset);
// The storage combo's list on a one-byte choice: 0 CloudSync, 1 LocalOnly.
bool storage_mode_list(uint8_t& choice);

}  // namespace ui::settings_lists
