#pragma once
// The engine configuration dialog: the user picks a cylinder count, one of its preset firing
// orders and the cylinder that carries the pressure transducer. Accepting hands the preset to
// the application and switches the dialog to a busy view until the insertion of the default
// vertical markers completes (engine_insertion.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "elements/engine.hpp"
#include "ui/widgets/dialog_keys.hpp"

namespace ui {

struct EngineConfigDialog {
    std::vector<std::string> firing_order_choices;        // the presets of `cylinders`, in table order
    std::optional<elements::EngineConfiguration> result;  // accepted, not yet taken by the application
    uint32_t cylinders = 4;
    size_t selected_firing_order = 0;  // index into firing_order_choices
    uint32_t transducer_cylinder = 1;  // counted from 1
    bool open = false;
    bool loading = false;      // busy view: waiting for the application to complete the insertion
    uint8_t fit_frames = 0;    // coming frames in which the window is fitted to its content

    // The state the application starts with: 4 cylinders, their presets, choice 0, closed.
    [[nodiscard]] static EngineConfigDialog initial();
};

namespace engine_config_dialog {

// Replaces the choices with the presets of `cylinders` (none for a count without presets) and
// selects the first.
void load_firing_order_choices(EngineConfigDialog& d);

// The markers-menu command: 4 cylinders, transducer cylinder 1, no result, not loading, choices
// reloaded, open, fitted in the next two frames. (The application also marks its insertion as
// pending: EngineInsertion::begin.)
void open(EngineConfigDialog& d);

// A new cylinder count picked in the first row: its presets, and transducer cylinder 1.
void select_cylinders(EngineConfigDialog& d, uint32_t cylinders);

// Keeps the transducer cylinder within 1..cylinders (1 for a one-cylinder engine).
void clamp_transducer_cylinder(EngineConfigDialog& d);

// Enter and the accept button. Only a choice that names a preset is accepted: it becomes
// `result` and the dialog shows its busy view. Without one nothing changes, so the dialog never
// waits for an insertion that will not come. Returns whether it was accepted.
bool accept(EngineConfigDialog& d);

// The cancel button, Escape and the close button while choosing: closes the dialog. The busy
// view has no cancel; its keys and close button do nothing.
void cancel(EngineConfigDialog& d);

// One frame of the dialog in the current window: its body, then the keys. `fit` is true while
// fit_frames is above 0. Returns true when the window needs another frame without input (while
// it is being fitted or its spinner turns).
bool show(EngineConfigDialog& d, bool fit, const DialogKeys& keys);

}  // namespace engine_config_dialog

}  // namespace ui
