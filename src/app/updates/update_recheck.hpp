#pragma once
// The update check the About dialog asks for. Starting it forgets the version the user said
// "later" to, so that the check offers it again; its result closes the About dialog and
// becomes the offer when it finds an update, shows "up to date" in the dialog when the check
// found none, and shows the button again with no outcome line when the check failed.

#include <functional>
#include <optional>

#include "app/updates/feed_state.hpp"
#include "app/updates/update_prompt.hpp"
#include "ui/about_dialog.hpp"

namespace app {

// Runs one check on its own thread and sends its result on `tx`; false when no thread started.
using RecheckStarter = std::function<bool(util::Sender<updater::UpdateCheckResult> tx)>;

// The thread "updater-recheck" running the real check.
[[nodiscard]] RecheckStarter system_recheck_starter();

// Takes the dialog's request. With no check running: clears `dismissed_update_version` (and
// saves the settings), marks the dialog as checking and starts the check. A request made while
// a check runs is dropped.
void start_update_recheck(FeedState& feeds, ui::about_dialog::AboutDialogState& about, const RecheckStarter& start);

// Takes the check's result when it has come; true while a check is still running (the frame
// keeps polling) or a result was just taken.
bool take_update_recheck(FeedState& feeds, UpdatePromptState& prompt, ui::about_dialog::AboutDialogState& about);

}  // namespace app
