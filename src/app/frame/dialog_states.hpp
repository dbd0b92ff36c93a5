#pragma once
// The App's dialog group: one state per dialog, each with its open flag, what hosting them keeps
// between frames, and the engine-marker insertion that spans the engine dialog's frames.

#include <memory>
#include <optional>

#include "app/animation/floating_engine_view.hpp"
#include "app/animation/windows.hpp"
#include "elements/engine.hpp"
#include "ui/about_dialog.hpp"
#include "ui/animation/engine_animation_preparation.hpp"
#include "ui/case_forms/edit_vehicle_dialog.hpp"
#include "ui/case_forms/open_target_dialog.hpp"
#include "ui/case_forms/save_case_form.hpp"
#include "ui/settings/dialog_state.hpp"
#include "ui/templates/cylinders_dialog.hpp"
#include "ui/templates/engine_config_dialog.hpp"
#include "ui/templates/engine_insertion.hpp"
#include "ui/templates/reluctor_wheel_dialog.hpp"
#include "ui/templates/transducer_debug_dialog.hpp"
#include "ui/widgets/dialog_viewport.hpp"

namespace app {

struct DialogStates {
    ui::CylindersDialog cylinders;
    ui::ReluctorWheelDialog reluctor_wheel;
    ui::EngineConfigDialog engine_config = ui::EngineConfigDialog::initial();
    ui::about_dialog::AboutDialogState about;
    ui::TransducerDebugDialog transducer_debug;
    ui::SettingsDialogState settings;
    ui::SaveCaseDialog save_case;
    ui::OpenTargetDialog open_target;
    ui::EditVehicleDialog edit_vehicle;

    // The default vertical markers placed through the engine dialog, and the animation it waits
    // for: the floating engine view's reader for the applied configuration.
    ui::EngineInsertion engine_insertion;
    std::optional<elements::EngineConfiguration> applied_engine_config;
    std::unique_ptr<FloatingEngineView> engine_animation = std::make_unique<FloatingEngineView>();

    // The engine animation and the valve-timing simulator (not counted by any_open: they leave
    // the main window usable).
    AnimationWindows animations;

    // Where each dialog window was last placed, and which had the focus.
    DialogPlacements placements;

    // True while any dialog window is open; the main window takes no input then.
    [[nodiscard]] bool any_open() const {
        return cylinders.open || reluctor_wheel.open || engine_config.open || about.open || transducer_debug.open ||
               settings.open || save_case.open || open_target.open || edit_vehicle.open;
    }
};

}  // namespace app
