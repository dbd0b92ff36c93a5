#pragma once
// The App's start-up group: the first frame, the splash and the language prompt. The window
// placement and focus members join it with the main window's set-up.

#include <cstdint>
#include <optional>
#include <string>

#include "elements/engine.hpp"
#include "util/json.hpp"

namespace app {

// The language prompt offered on a first start.
struct LanguageDialogState {
    bool open = false;
    bool confirmed = false;
    std::string preselected_tag;  // the language the prompt starts on; empty for none
};

// The splash's phases.
enum class SplashPhase : uint8_t {
    Unsized = 0,  // the splash window has not been sized yet (also: nothing left to do)
    Timed = 1,    // sized; the splash runs for its 3 seconds
    Ended = 2,    // over (or skipped for a case to open); the main window is still to be sized
};

// What a restart state brought besides the drawing and the window, for the frame update to
// apply.
struct RestoredWork {
    std::optional<elements::EngineConfiguration> engine_config;
    std::optional<util::json::Value> current_case;  // the case record as the state held it
};

struct StartupState {
    bool first_frame_done = false;  // the first frame's one-time work is done
    bool splash_active = false;     // frames show only the splash
    SplashPhase splash_phase = SplashPhase::Unsized;
    bool restored = false;          // started from a restart state
    bool pending_maximize = false;  // maximise the window once (the restart state's)
    uint32_t focus_attempts = 0;    // frames left to pull the window to the front
    std::optional<std::string> pending_open_case;  // opened by the first normal frame
    RestoredWork restored_work;
    LanguageDialogState language_prompt;
};

}  // namespace app
