#pragma once
// The cylinders dialog: the user gives the cylinder count, the sync cylinder and the firing order,
// one digit per field, and confirms; a valid order becomes a new pressure-waveform overlay that
// the application stores in the drawing (results.hpp).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "elements/engine.hpp"
#include "ui/widgets/dialog_keys.hpp"
#include "util/result.hpp"

namespace ui {

struct CylindersDialog {
    std::optional<size_t> focus_request;            // the field that takes the focus next frame
    std::vector<std::string> firing_order_fields{"1", "3", "4", "2"};  // one per cylinder
    std::string error;                              // message of the last failed check, or empty
    std::optional<elements::PressureWaveformOverlays> result;  // validated, not yet taken
    uint32_t cylinders = 4;
    uint32_t sync_cylinder = 1;  // counted from 1; the overlay's `pms`
    bool open = false;
    bool fit_pending = false;
    // The field that had the keyboard focus in the last frame, to see a field gain it.
    std::optional<size_t> focused_field;
};

// The new overlay for the dialog's fields, or the resolved message of the first field that
// fails (see check_firing_order).
[[nodiscard]] util::Result<elements::PressureWaveformOverlays> validate_firing_order(const CylindersDialog& d);

namespace cylinders_dialog {

// The markers-menu command: 4 cylinders, sync cylinder 1, fields 1, 3, 4, 2, no result, no
// error, no focus request, open, fitted next frame.
void open(CylindersDialog& d);

// A new count picked in the first row: that many empty fields, sync cylinder 1, no error, and
// the focus in the first field.
void select_cylinders(CylindersDialog& d, uint32_t cylinders);

// Enter and the accept button: a valid order becomes `result` and closes the dialog; otherwise
// its message becomes `error` and the dialog stays open.
void confirm(CylindersDialog& d);

// One frame of the dialog in the current window: its body, then the keys.
void show(CylindersDialog& d, const DialogKeys& keys);

}  // namespace cylinders_dialog

}  // namespace ui
