#pragma once
// Closing the main window while saves run. A close request is held back while work that writes
// case data is pending, and the window closes by itself once that work has ended. When the wait
// reaches 3 seconds a modal tells the user that data is still being saved and offers to wait or
// to quit at once. Plain state and functions over the input time; the App runs them once per
// frame and shows the modal.

#include <optional>

namespace app {

// How long a held close waits before the modal asks the user, in seconds of input time.
inline constexpr double kCloseSyncNoticeDelay = 3.0;

struct CloseGuardState {
    std::optional<double> close_requested_at;  // input time of the first held close; none: idle
    bool close_sync_notice_open = false;       // the modal is shown
    bool allow_close = false;                  // the user chose to quit; never cleared
};

// What the frame does with the window after the rule ran.
struct CloseGuardCommands {
    bool cancel_close = false;  // keep the window open despite the close request
    bool close = false;         // close the window now
    bool repaint = false;       // run the next frame without waiting for input
};

// One frame of the rule. `close_requested`: the window's close button or the window manager
// asked to close in this frame; `pending_work`: a save job runs or a screen grab waits for its
// save. A repeated request while one is held does not restart the wait.
[[nodiscard]] CloseGuardCommands close_guard_step(CloseGuardState& s, bool close_requested, bool pending_work,
                                                  double now);

// The modal's buttons.
enum class CloseSyncChoice { None, Wait, Quit };

// Wait: the modal hides and the 3 seconds start again (the close stays held). Quit: closing is
// allowed from now on and the window closes without waiting for the work.
[[nodiscard]] CloseGuardCommands apply_close_sync_choice(CloseGuardState& s, CloseSyncChoice choice, double now);

}  // namespace app
