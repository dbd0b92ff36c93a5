/*
 * Holds the rules for saving an edited vehicle; the window only calls submit. open_for resets the
 * state left by the previous vehicle, submit either sets error, waits or produces the result, and
 * add_plates resumes a save that was waiting for the full plate list.
 */
#include "ui/case_forms/edit_vehicle_dialog.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "cases/plate.hpp"
#include "cases/text_trim.hpp"
#include "i18n/messages.hpp"

namespace ui {

void EditVehicleDialog::open_for(std::string id, std::string_view stored_plate, std::string make_text,
                                 std::string model_text, std::string owner_text,
                                 std::vector<std::string> plates_of_others) {
    vehicle_id = std::move(id);
    plate = cases::normalize_plate(stored_plate);
    initial_plate = plate;
    make = std::move(make_text);
    model = std::move(model_text);
    owner = std::move(owner_text);
    other_plates = std::move(plates_of_others);
    plates_pending = false;
    submit_waiting = false;
    error.clear();
    result.reset();
    open = true;
    focus_plate = true;
    fit_frames = 2;
}

void EditVehicleDialog::submit() {
    const std::string n = cases::normalize_plate(plate);
    if (n.size() != 7) {
        error = i18n::messages::tr_display("save-case-plate-invalid");
        return;
    }
    // The vehicle's own unchanged plate passes even when the list holds it, as a list of all
    // stored vehicles may.
    if (n != initial_plate && std::find(other_plates.begin(), other_plates.end(), n) != other_plates.end()) {
        error = i18n::messages::tr_display("edit-vehicle-plate-taken");
        return;
    }
    // Comes after the other checks, so a malformed or already known duplicate plate is reported
    // without waiting.
    if (plates_pending) {
        error.clear();
        submit_waiting = true;
        return;
    }
    result = EditVehicleResult{vehicle_id,
                               n,
                               std::string(cases::trim_white_space(make)),
                               std::string(cases::trim_white_space(model)),
                               std::string(cases::trim_white_space(owner)),
                               initial_plate};
    open = false;
}

void EditVehicleDialog::add_plates(std::vector<std::string> plates) {
    other_plates.insert(other_plates.end(), std::make_move_iterator(plates.begin()),
                        std::make_move_iterator(plates.end()));
    plates_pending = false;
    // plates_pending is cleared first, so this submit cannot wait again. A dialog cancelled in the
    // meantime is not saved.
    if (open && std::exchange(submit_waiting, false)) submit();
}

}  // namespace ui
