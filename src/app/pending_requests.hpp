#pragma once
// Requests that the main toolbar hands to subsystems which are not built yet: each is taken by
// the frame step or dialog named beside it once that subsystem arrives (a dialog's open request
// then becomes its state's open flag in DialogStates).

#include <optional>
#include <string>

#include "settings/settings.hpp"
#include "ui/capture_strip.hpp"
#include "ui/toolbar/toolbar_host.hpp"

namespace app {

struct PendingRequests {
    bool new_case_requested = false;     // the case operations start a new diagnostic
    // A changed case storage mode saved in the settings window, for the storage-switch window.
    std::optional<settings::CaseStorageMode> storage_switch_to;
    bool open_case_browser = false;
    // A diagnostic picked in the case browser, for the case operations to open.
    std::optional<std::string> open_diagnostic;
    std::optional<ui::toolbar::OpenCaseRef> case_browser_on;  // the browser on the open case's vehicle
    // A clip chosen in the capture strip, for the video playback to play as the backdrop.
    std::optional<ui::capture_strip::OpenClip> open_clip;
};

}  // namespace app
