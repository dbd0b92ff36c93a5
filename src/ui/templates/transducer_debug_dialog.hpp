#pragma once
// The transducer fine-tuning window (debug mode only): shows the selected transducer's default
// calibration and lets the user replace both values by the process-wide override while it is
// ticked. The override is written in every frame the window is shown, so an edit reaches the
// canvas from the next painted frame; closing the window leaves it in force.

#include <optional>
#include <string>

#include "settings/settings.hpp"
#include "ui/widgets/dialog_keys.hpp"

namespace ui {

struct TransducerDebugDialog {
    double zero_mv = 0.0;     // the zero being edited, mV at 0 kPa
    double kpa_per_mv = 0.0;  // the coefficient being edited
    bool open = false;
    bool override_enabled = false;
    bool fit_pending = false;
};

// The type the window shows: the selected one, ZXQ when none is selected.
[[nodiscard]] settings::TransducerType shown_transducer_type(const std::optional<settings::TransducerType>& selected);

// The read-only rows of the window for the selected type.
struct TransducerDebugView {
    std::string type_name;     // "ZXQ" ... "LT26"
    std::string default_zero;  // two decimals: "210.00"
    std::string default_coef;  // four decimals: "0.1560"
};
[[nodiscard]] TransducerDebugView transducer_debug_view(const std::optional<settings::TransducerType>& selected);

// Opening from the settings dialog's request: with the box clear, the edited values become the
// defaults of the selected type (read from `s`); with it ticked they are kept. Then open, fitted.
void open_transducer_debug_dialog(TransducerDebugDialog& d, const settings::Settings& s);

// The reset button: the defaults of the selected type, the box left as it is.
void reset_transducer_values(TransducerDebugDialog& d, const std::optional<settings::TransducerType>& selected);

// Writes the window's values into the process-wide override.
void publish_transducer_override(const TransducerDebugDialog& d);

namespace engine_template {

// One frame of the window in the current window: its body, the override written, then the keys.
void show_transducer_debug_dialog(TransducerDebugDialog& d, const DialogKeys& keys);

}  // namespace engine_template

}  // namespace ui
