#pragma once
// The edit-vehicle dialog: the one place where a vehicle's plate, make, model and owner change.
// The frame loop opens it for a vehicle of the case browser; a save checks the plate (seven
// letters and digits, not used by another vehicle of the list) and leaves an EditVehicleResult
// that the frame loop applies. The dialog writes nothing anywhere.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "ui/widgets/dialog_keys.hpp"

namespace ui {

struct EditVehicleResult {
    std::string vehicle_id;
    std::string plate;  // normalised, 7 characters
    std::string make, model, owner;  // trimmed; may be empty
    std::string previous_plate;      // the normalised plate when the dialog was opened

    friend bool operator==(const EditVehicleResult&, const EditVehicleResult&) = default;
};

struct EditVehicleDialog {
    std::string vehicle_id;
    std::string plate;  // kept normalised
    std::string make, model, owner;
    std::string initial_plate;
    std::vector<std::string> other_plates;  // normalised plates of the other vehicles known so far
    // The plates of every stored vehicle are still being read (on a worker); a save that passes
    // the other checks waits for them and completes in add_plates.
    bool plates_pending = false;
    bool submit_waiting = false;
    std::string error;                      // resolved validation message; empty: none
    std::optional<EditVehicleResult> result;
    bool open = false;
    bool focus_plate = false;
    uint8_t fit_frames = 0;

    // Fills the dialog for one vehicle and shows it; an earlier result is dropped.
    void open_for(std::string id, std::string_view stored_plate, std::string make_text, std::string model_text,
                  std::string owner_text, std::vector<std::string> plates_of_others);
    // Validates: sets `error`, or sets `result` and closes; while plates are pending, a plate that
    // passes the checks so far waits (submit_waiting).
    void submit();
    // The plates read from the store arrive: they join other_plates, and a waiting save is
    // validated again.
    void add_plates(std::vector<std::string> plates);
};

namespace edit_vehicle_dialog {

inline constexpr uint64_t kViewportId = 0x5156'0000'0000'0a24ULL;
inline const ImVec2 kInnerSize{460.0f, 260.0f};

// The body, once per frame while open: fields, note, error and buttons; Escape and the close
// button cancel, Enter saves. Returns whether another frame is wanted at once (fitting).
bool show_viewport(EditVehicleDialog& d, const DialogKeys& keys);

}  // namespace edit_vehicle_dialog

}  // namespace ui
