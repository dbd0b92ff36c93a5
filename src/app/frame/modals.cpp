// Step 23, the modal windows of the main window and its disabled state, and the close-while-saving
// hold that step 18 runs.
//
// The GUI runs in single-window mode, so there are no native dialog windows to re-own or to keep
// above the main window: the rule that keeps the main window disabled while a dialog or a modal
// is open comes down to one flag, which keeps the canvas from taking input, and a layer under
// the dialogs (dialog_host.cpp) or under the modals (modal_window.cpp) that swallows the pointer.

#include <imgui.h>

#include "app/app.hpp"
#include "app/cases/save_jobs.hpp"
#include "app/frame/close_sync_notice.hpp"
#include "i18n/messages.hpp"
#include "ui/widgets/modal_window.hpp"

namespace app {

namespace {

void apply(Frame& f, const CloseGuardCommands& c) {
    if (c.cancel_close) f.ctx.cancel_close();
    if (c.close) f.ctx.close();
    if (c.repaint) f.ctx.request_repaint();
}

}  // namespace

bool App::saves_pending() const { return save_jobs_in_flight().load() != 0; }

void App::run_close_guard(Frame& f) {
    apply(f, close_guard_step(shell.close_guard, f.ctx.close_requested(), saves_pending(), f.input.time));
}

void App::run_modals(Frame& f) {
    run_video_close_confirm(f);
    run_video_add(f);
    run_storage_choice(f);
    run_storage_switch(f);
    if (shell.close_guard.close_sync_notice_open) {
        CloseSyncChoice choice = CloseSyncChoice::None;
        const std::string title = i18n::messages::tr_display("close-sync-title");
        show_modal_window("close-sync", title, [&] { choice = close_sync_notice(); });
        apply(f, apply_close_sync_choice(shell.close_guard, choice, f.input.time));
    }
}

void App::sync_main_window_state(Frame&) {
    // A question shown in this frame holds the keyboard and the canvas too, as a dialog does; its
    // layer already keeps the pointer from the controls behind it.
    shell.main_window_disabled =
        dialogs.any_open() || update_windows_open() || open_case_dialog.open || modal_window_shown();
}

}  // namespace app
