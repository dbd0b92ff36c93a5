#pragma once
// Pressure-transducer calibration. A transducer turns pressure into a voltage on the captured
// oscilloscope trace: millivolts = kPa / coefficient + zero. Every transducer type has a fixed
// default calibration; a process-wide override (set from the fine-tuning window, never saved)
// replaces both values for whatever type is selected while it is enabled.

#include <cstdint>

namespace settings {
enum class TransducerType : uint8_t;  // settings/settings.hpp
}

namespace transducer {

// Output in millivolts at 0 kPa, and slope in kPa per millivolt, of a type's default table entry.
[[nodiscard]] double default_zero_mv(settings::TransducerType type);
[[nodiscard]] double default_kpa_per_mv(settings::TransducerType type);

struct TransducerOverride {
    bool enabled = false;
    double zero_mv = 0.0;
    double kpa_per_mv = 0.0;

    bool operator==(const TransducerOverride&) const = default;
};

// A copy of the override, taken under its lock. It starts disabled with both values 0.
[[nodiscard]] TransducerOverride current_override();
// Replaces the override (the fine-tuning window writes it once per frame while it is open).
void set_override(const TransducerOverride& value);

// The calibration in force for a type: the override's value while it is enabled, else the
// type's default.
[[nodiscard]] double effective_zero_mv(settings::TransducerType type);
[[nodiscard]] double effective_kpa_per_mv(settings::TransducerType type);

}  // namespace transducer
