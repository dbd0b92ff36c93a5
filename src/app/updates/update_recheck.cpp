/*
 * Runs an update check on a detached thread and carries its result back to the About dialog and
 * the update offer. The receiver in `feeds` is the link between the two halves: starting a check
 * stores it, polling empties it, and while it is set no second check begins. The App methods wrap
 * both halves and request repaints so that polling goes on until the result is in.
 */
#include "app/updates/update_recheck.hpp"

#include <thread>

#include "app/app.hpp"
#include "settings/settings_file.hpp"
#include "settings/store.hpp"
#include "updater/update_check.hpp"
#include "util/background_job.hpp"

namespace app {

RecheckStarter system_recheck_starter() {
    return [](util::Sender<updater::UpdateCheckResult> tx) {
        std::thread t =
            util::spawn_named("updater-recheck", [tx = std::move(tx)] { (void)tx.send(updater::run_update_check()); });
        if (!t.joinable()) return false;
        t.detach();
        return true;
    };
}

void start_update_recheck(FeedState& feeds, ui::about_dialog::AboutDialogState& about, const RecheckStarter& start) {
    // The exchange comes first so that the request is consumed even when a check is already
    // running; tested the other way round, it would stay set and start another check later.
    if (!std::exchange(about.check_requested, false) || feeds.update_recheck_receiver) return;
    settings::update([](settings::Settings& s) { s.dismissed_update_version.reset(); });
    settings::save_settings_in_background();
    about.checking = true;
    about.resize_pending = true;
    about.check_outcome = ui::about_dialog::kNoOutcome;
    auto [tx, rx] = util::make_channel<updater::UpdateCheckResult>();
    feeds.update_recheck_receiver = std::move(rx);
    // A thread that cannot start drops its sender: the next poll finds the channel closed.
    (void)start(std::move(tx));
}

bool take_update_recheck(FeedState& feeds, UpdatePromptState& prompt, ui::about_dialog::AboutDialogState& about) {
    if (!feeds.update_recheck_receiver) return false;
    auto got = feeds.update_recheck_receiver->try_recv();
    if (got.is_empty()) return true;
    // Released before the result is examined, so that each outcome below, failures included,
    // leaves the way free for a new check; `got` keeps the result.
    feeds.update_recheck_receiver.reset();
    about.checking = false;
    // A check that failed, or whose worker ended without a word, tells nothing: the button
    // comes back with no outcome line.
    if (got.is_closed()) return true;
    updater::UpdateCheckResult& result = *got;
    // Two layers: the outer test is for a check that failed, the inner one for a check that
    // succeeded but found no update.
    if (!result) return true;
    if (!*result) {
        about.check_outcome = ui::about_dialog::kUpToDate;
        about.resize_pending = true;
        return true;
    }
    about.check_outcome = ui::about_dialog::kUpdateAvailable;
    about.open = false;
    feeds.available_update = std::move(*result);
    // An error left by an earlier update job must not stand beside the new offer.
    prompt.update_error.reset();
    return true;
}

void App::start_update_recheck(Frame& f) {
    app::start_update_recheck(feeds, dialogs.about, recheck_starter);
    if (feeds.update_recheck_receiver) f.ctx.request_repaint();
}

void App::poll_update_recheck(Frame& f) {
    if (take_update_recheck(feeds, update_prompt, dialogs.about)) f.ctx.request_repaint();
}

}  // namespace app
