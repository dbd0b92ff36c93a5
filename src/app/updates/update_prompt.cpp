/*
 * Turns each answer to an update offer into changes of the prompt state, and moves what the
 * download thread reports into that same state. Accepting an offer creates a channel and a shared
 * control: the worker gets the sender, the state keeps the receiver, and both hold the control.
 * Draining the receiver ends in an error text or in the path of a program to relaunch. Whether
 * `update_job` holds a value is what marks a job as running, so each ending resets it.
 */
#include "app/updates/update_prompt.hpp"

#include <thread>

#include "platform/open_url.hpp"
#include "settings/settings_file.hpp"
#include "settings/store.hpp"
#include "updater/relaunch.hpp"
#include "util/background_job.hpp"

namespace app {

UpdatePromptHooks UpdatePromptHooks::system() {
    UpdatePromptHooks h;
    h.start_job = [](const updater::Manifest& m, util::Sender<updater::UpdateJobMessage> tx,
                     std::shared_ptr<updater::UpdateJobControl> control) {
        // The lambda owns its manifest, sender and control, because the detached thread outlives
        // this call and the references passed to it.
        std::thread t = util::spawn_named("updater-download", [m, tx = std::move(tx), control = std::move(control)] {
            updater::apply_update(m, tx, control, updater::InstallEnv::system());
        });
        if (!t.joinable()) return false;
        t.detach();
        return true;
    };
    h.open_download_page = [] { platform::open_url(QRV_UPDATE_DOWNLOAD_PAGE); };
    h.relaunch = [](const std::filesystem::path& exe, const std::vector<std::string>& argv) {
        return updater::start_new_program(exe, argv);
    };
    return h;
}

namespace {

void start_job(UpdatePromptState& state, const updater::Manifest& manifest, const UpdatePromptHooks& hooks) {
    auto [tx, rx] = util::make_channel<updater::UpdateJobMessage>();
    auto control = std::make_shared<updater::UpdateJobControl>();
    // The job copies `control` here, before the local pointer is moved to the worker below; the
    // copy is what lets Cancel reach the running thread.
    UpdateJob job{std::move(rx), control, {}};
    job.progress.total = manifest.size;
    // A thread that cannot start drops its sender: the next frame finds the channel closed.
    (void)hooks.start_job(manifest, std::move(tx), std::move(control));
    // Stored whatever the hook returned, so that a failed start takes the same path as a worker
    // that died: apply_update_messages reports kWorkerGone.
    state.update_job = std::move(job);
}

}  // namespace

void handle_update_prompt(UpdatePromptState& state, std::optional<updater::AvailableUpdate>& offer,
                          const updater::Manifest& manifest, UpdatePromptAnswer answer, const UpdatePromptHooks& hooks) {
    using A = UpdatePromptAnswer;
    switch (answer) {
        case A::UpdateNow:
            state.show_update_details = false;
            state.update_error.reset();
            // Pressing again while a job runs keeps that job and its progress.
            if (!state.update_job) start_job(state, manifest, hooks);
            break;
        case A::Later:
            // The version is read before the offer is reset, since `manifest` may refer into that
            // offer.
            settings::update([&](settings::Settings& s) { s.dismissed_update_version = manifest.version; });
            settings::save_settings_in_background();
            offer.reset();
            state.update_error.reset();
            state.show_update_details = false;
            break;
        case A::Cancel:
            // Refused once the job has begun installing: it then ends on its own.
            if (state.update_job && state.update_job->control->cancel()) state.update_job.reset();
            break;
        case A::ShowDetails: state.show_update_details = true; break;
        case A::OpenDownloadPage:
            if (hooks.open_download_page) hooks.open_download_page();
            break;
        // Clears the same state as Later but records no version in the settings.
        case A::Dismiss:
            offer.reset();
            state.update_error.reset();
            state.show_update_details = false;
            break;
    }
}

std::vector<std::string> relaunch_argv(const std::filesystem::path& exe, const std::filesystem::path& state_file) {
    return {exe.string(), "--after-update", "--restore-state", state_file.string()};
}

bool apply_update_messages(UpdatePromptState& state) {
    // The condition is tested again after each message because the handlers below may reset the
    // job.
    while (state.update_job) {
        auto got = state.update_job->rx.try_recv();
        if (got.is_empty()) break;
        // Reached only when no final message came first: Failed and the success message reset the
        // job, which ends the loop before the closed channel is seen.
        if (got.is_closed()) {
            state.update_job.reset();
            state.update_error = std::string(kWorkerGone);
            break;
        }
        UpdateProgress& p = state.update_job->progress;
        std::visit(
            [&](auto&& m) {
                using T = std::decay_t<decltype(m)>;
                if constexpr (std::is_same_v<T, updater::job::Progress>) {
                    p.downloaded = m.downloaded;
                    p.total = m.total;
                    p.reconnecting = false;
                } else if constexpr (std::is_same_v<T, updater::job::Reconnecting>) {
                    p.reconnect_attempt = m.attempt;
                    p.reconnect_total = m.total;
                    p.reconnecting = true;
                } else if constexpr (std::is_same_v<T, updater::job::Installing>) {
                    p.installing = true;
                    p.reconnecting = false;
                } else if constexpr (std::is_same_v<T, updater::job::Failed>) {
                    // From here `p` dangles, so nothing after the reset may use it; `m` stays
                    // valid because it lives in `got`.
                    state.update_job.reset();
                    state.update_error = m.text;
                } else {
                    state.update_job.reset();
                    state.relaunch_exe = m.exe;
                }
            },
            *got);
    }
    // False also covers a job that ended in this very call; `update_error` or `relaunch_exe` then
    // tells how.
    return state.update_job.has_value();
}

}  // namespace app
