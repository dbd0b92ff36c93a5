#pragma once
// The App's start-up group: the first frame, the splash and the language prompt. The window
// placement and focus members join it with the main window's set-up.

namespace app {

// The language prompt offered on a first start.
struct LanguageDialogState {
    bool open = false;
    bool confirmed = false;
};

struct StartupState {
    bool first_frame_done = false;  // the first frame's one-time work is done
    bool splash_active = false;     // frames show only the splash
    LanguageDialogState language_prompt;
};

}  // namespace app
