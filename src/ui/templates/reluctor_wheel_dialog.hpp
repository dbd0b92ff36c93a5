#pragma once
// The reluctor-wheel dialog: the user gives the wheel's number of teeth and of missing teeth;
// confirming hands both counts to the application, which inserts the first and last tooth
// markers (results.hpp).

#include <cstdint>
#include <optional>

#include "ui/widgets/dialog_keys.hpp"

namespace ui {

struct ReluctorWheelCounts {
    uint32_t teeth = 0;
    uint32_t missing_teeth = 0;

    bool operator==(const ReluctorWheelCounts&) const = default;
};

struct ReluctorWheelDialog {
    std::optional<ReluctorWheelCounts> result;  // confirmed, not yet taken by the application
    uint32_t teeth_count = 60;
    uint32_t missing_teeth_count = 2;
    bool open = false;
    bool fit_pending = false;
};

namespace reluctor_wheel_dialog {

// Ranges of the two drag values.
inline constexpr double kMinTeeth = 1.0;
inline constexpr double kMaxTeeth = 500.0;
inline constexpr double kMinMissingTeeth = 0.0;
inline constexpr double kMaxMissingTeeth = 50.0;

// The markers-menu command: 60 teeth, 2 missing, no result, open, fitted next frame.
void open(ReluctorWheelDialog& d);

// A drag value's double stored back into its count: clamped to the u32 range, fraction dropped.
[[nodiscard]] uint32_t count_from_drag(double v);

// Enter and the accept button: both counts become `result` and the dialog closes. The counts are
// independent (the drag ranges keep each in bounds); the painter labels the teeth of any pair.
void confirm(ReluctorWheelDialog& d);

}  // namespace reluctor_wheel_dialog

namespace engine_template {

// One frame of the reluctor-wheel dialog in the current window: its body, then the keys.
void show_reluctor_wheel_dialog(ReluctorWheelDialog& d, const DialogKeys& keys);

}  // namespace engine_template

}  // namespace ui
