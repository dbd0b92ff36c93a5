/*
 * Holds a window close back while work is pending: the step function runs the wait from a stored
 * start time, and the user's choice restarts or ends it.
 */
#include "app/frame/close_guard.hpp"

namespace app {

CloseGuardCommands close_guard_step(CloseGuardState& s, bool close_requested, bool pending_work, double now) {
    CloseGuardCommands out;
    if (close_requested && !s.allow_close && pending_work) {
        out.cancel_close = true;
        if (!s.close_requested_at) s.close_requested_at = now;
    }
    // Runs without a new request too, so a held close finishes by itself. Held at 10.0, it opens
    // the notice at 13.0; Wait pressed at 14.0 moves that to 17.0.
    if (s.close_requested_at) {
        if (pending_work) {
            if (now - *s.close_requested_at >= kCloseSyncNoticeDelay) s.close_sync_notice_open = true;
            out.repaint = true;
        } else {
            // Cleared so that the close is commanded once.
            s.close_requested_at.reset();
            s.close_sync_notice_open = false;
            out.close = true;
        }
    }
    return out;
}

CloseGuardCommands apply_close_sync_choice(CloseGuardState& s, CloseSyncChoice choice, double now) {
    CloseGuardCommands out;
    switch (choice) {
        case CloseSyncChoice::None: break;
        case CloseSyncChoice::Wait:
            s.close_sync_notice_open = false;
            s.close_requested_at = now;
            out.repaint = true;
            break;
        case CloseSyncChoice::Quit:
            s.allow_close = true;
            s.close_sync_notice_open = false;
            s.close_requested_at.reset();
            out.close = true;
            break;
    }
    return out;
}

}  // namespace app
