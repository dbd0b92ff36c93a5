#pragma once
// Requests that the main toolbar hands to subsystems which are not built yet: each is taken by
// the frame step or dialog named beside it once that subsystem arrives (a dialog's open request
// then becomes its state's open flag in DialogStates).

#include <optional>
#include <string>

#include "settings/settings.hpp"
#include "ui/toolbar/toolbar_host.hpp"

namespace app {

struct PendingRequests {
    bool new_case_requested = false;     // the case operations start a new diagnostic
    // A changed case storage mode saved in the settings window, for the storage-switch window.
    std::optional<settings::CaseStorageMode> storage_switch_to;
    // Shows the case browser again as it was left (a cancelled question where to open, a closed
    // save form that came from it).
    bool open_case_browser = false;
    bool close_case_browser = false;  // a diagnostic's edit form takes the browser's place
    // A diagnostic picked in the case browser, for the case operations to open.
    std::optional<std::string> open_diagnostic;
};

}  // namespace app
