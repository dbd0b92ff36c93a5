// The start-up checks against the download host and the frame step that takes their results:
// the announcement becomes current (recorded as seen and reported at once), the update check's
// outcome is kept for the update view.

#include <thread>

#include "announcements/events.hpp"
#include "announcements/feed_fetch.hpp"
#include "app/app.hpp"
#include "app/updates/feed_state.hpp"
#include "updater/update_check.hpp"
#include "util/background_job.hpp"
#include "util/fs_quiet.hpp"
#include "util/logging.hpp"

namespace app {

void start_feed_checks(FeedState& state) {
    {
        auto [tx, rx] = util::make_channel<std::optional<announcements::Announcement>>();
        state.announcement_receiver = std::move(rx);
        std::thread t = util::spawn_named("announcements-boot", [tx = std::move(tx)] {
            announcements::fetch_announcements(tx, announcements::FeedEnv::system());
        });
        if (t.joinable()) t.detach();
    }
    {
        auto [tx, rx] = util::make_channel<std::optional<updater::AvailableUpdate>>();
        state.update_receiver = std::move(rx);
        std::thread t = util::spawn_named("updater-boot", [tx = std::move(tx)] { updater::update_check_job(tx); });
        if (t.joinable()) t.detach();
    }
}

void App::poll_feed_checks(Frame& f) {
    // During a recording started from here the announcement waits in its channel.
    if (feeds.announcement_receiver && !recording_active()) {
        auto got = feeds.announcement_receiver->try_recv();
        if (!got.is_empty()) feeds.announcement_receiver.reset();
        if (got.has_value() && *got) {
            announcements::mark_seen(**got);
            feeds.announcement = std::move(**got);
            f.ctx.request_repaint();
        }
    }
    if (feeds.update_receiver) {
        for (auto got = feeds.update_receiver->try_recv(); !got.is_empty(); got = feeds.update_receiver->try_recv()) {
            if (got.is_closed()) {
                feeds.update_receiver.reset();
                break;
            }
            feeds.available_update = std::move(*got);
            update_prompt.update_error.reset();
        }
    }
}

}  // namespace app

namespace app {

void App::run_update_job(Frame& f) {
    if (update_prompt.update_job) {
        if (apply_update_messages(update_prompt)) f.ctx.request_repaint();
    }
    if (update_prompt.relaunching) {
        auto started = update_prompt.relaunching->poll();
        if (!started) return;
        update_prompt.relaunching.reset();
        if (*started) {
            util::logger("app::update").info("the new program has started; this one ends");
            recording.launch->end_process();
            return;
        }
        // The previous program is back in place and this window goes on; the state written for
        // the new program is not needed any more.
        if (update_prompt.relaunch_state) util::remove_file_quiet(*update_prompt.relaunch_state);
        update_prompt.relaunch_state.reset();
        update_prompt.update_error = "relaunch: " + started->error();
        return;
    }
    if (!update_prompt.relaunch_exe) return;
    // Ending the process now would cut a save short: the start waits, frame after frame.
    if (recording_waits()) {
        f.ctx.request_repaint();
        return;
    }
    const std::filesystem::path exe = *std::exchange(update_prompt.relaunch_exe, std::nullopt);
    // The work of this window goes to the new program as a restart state, written before the
    // new program starts, as a recording start does.
    const auto fail = [&](std::string_view step, const std::string& error) {
        update_prompt.update_error = fmt::format("relaunch: {}: {}", step, error);
    };
    auto dir = recording.launch->temp_dir();
    if (!dir) return fail("temporary folder", dir.error());
    auto state_path = temp_state_path(*dir);
    if (!state_path) return fail("state file", state_path.error());
    if (auto saved = work_in_progress(current_window(f)).to_json(*state_path); !saved) {
        util::remove_file_quiet(*state_path);
        return fail("save state", saved.error());
    }
    update_prompt.relaunch_state = *state_path;
    update_prompt.relaunching = util::BackgroundJob<util::Status>::start(
        "updater-relaunch", [relaunch = update_hooks.relaunch, exe, argv = relaunch_argv(exe, *state_path)] {
            return relaunch(exe, argv);
        });
    f.ctx.request_repaint();
}

}  // namespace app
