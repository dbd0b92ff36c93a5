#pragma once
// The controller behind the update bar and windows: the answers the user gives, the running
// update job and its messages, and the failure text. UI thread only; the job talks to it
// through its channel and the shared control.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/updates/bar.hpp"
#include "updater/manifest.hpp"
#include "updater/update_install.hpp"
#include "util/background_job.hpp"
#include "util/channel.hpp"

namespace app {

using ui::update_view::UpdatePromptAnswer;
using ui::update_view::UpdateProgress;

struct UpdateJob {
    util::Receiver<updater::UpdateJobMessage> rx;
    std::shared_ptr<updater::UpdateJobControl> control;
    UpdateProgress progress;
};

struct UpdatePromptState {
    std::optional<UpdateJob> update_job;
    std::optional<std::string> update_error;
    bool show_update_details = false;
    // The new program is in place; started (and this process ended) once no save is in flight.
    std::optional<std::filesystem::path> relaunch_exe;
    // The new program was started with this restart state and is watched until it has started.
    std::optional<util::BackgroundJob<util::Status>> relaunching;
    std::optional<std::filesystem::path> relaunch_state;
};

// What the controller does outside its state; tests record the calls.
struct UpdatePromptHooks {
    // Runs the job on a thread of its own; false when the thread could not start.
    std::function<bool(const updater::Manifest&, util::Sender<updater::UpdateJobMessage>,
                       std::shared_ptr<updater::UpdateJobControl>)>
        start_job;
    std::function<void()> open_download_page;
    // Starts the new program at `exe` with `argv` and waits until it has started; an error
    // when it did not (the previous program is then back in place). Runs on a worker.
    std::function<util::Status(const std::filesystem::path& exe, const std::vector<std::string>& argv)> relaunch;

    [[nodiscard]] static UpdatePromptHooks system();
};

inline constexpr std::string_view kWorkerGone = "download worker ended unexpectedly";

// Acts on one answer for the offer whose manifest is given. `offer` is cleared by Later and
// Dismiss.
void handle_update_prompt(UpdatePromptState& state, std::optional<updater::AvailableUpdate>& offer,
                          const updater::Manifest& manifest, UpdatePromptAnswer answer, const UpdatePromptHooks& hooks);

// The new program's command line: the program, "--after-update", and "--restore-state" with the
// restart state that brings back the work of this window, each one argument as it stands.
[[nodiscard]] std::vector<std::string> relaunch_argv(const std::filesystem::path& exe,
                                                     const std::filesystem::path& state_file);

// Takes every message the job has sent; true while a job is still running.
bool apply_update_messages(UpdatePromptState& state);

}  // namespace app
