#include "main/gui_launch.hpp"

#include <cstdlib>
#include <thread>
#include <utility>

#include "app/cases/save_jobs.hpp"
#include "i18n/messages.hpp"
#include "main/fatal_report.hpp"
#include "main/renderer.hpp"
#include "main/roles.hpp"
#include "main/window_host.hpp"
#include "main/window_options.hpp"
#include "platform/folders.hpp"
#include "platform/process.hpp"
#include "resources/app_icon.hpp"
#include "settings/settings_file.hpp"
#include "settings/store.hpp"
#include "updater/update_install.hpp"
#include "util/app_version.hpp"
#include "util/background_job.hpp"
#include "util/logging.hpp"

namespace qrv_main {

namespace {

// How long a run whose window was destroyed from outside waits for the saves still running.
constexpr auto kSavesAfterWindowGone = std::chrono::seconds(30);

// Waits until no save job runs any more, or `limit` has passed; false then. A close waits for
// them in the window, where the user may choose to quit at once; a window that is gone cannot
// ask, so the saves get this long to end before the process does.
bool wait_for_save_jobs(std::chrono::steady_clock::duration limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (app::save_jobs_in_flight().load() != 0) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Once the window shows, this program has started: the previous program that an update kept
// beside it is no longer needed (its removal tells the process that started this one that the
// hand-over worked), and temporaries that a killed update left there go too.
void tidy_beside_executable_in_background() {
    std::thread t = util::spawn_named("startup-exe-tidy", [] {
        auto exe = platform::current_exe();
        if (!exe) {
            util::logger("main").warn("folder of the program not tidied: {}", exe.error());
            return;
        }
        if (const size_t removed = updater::tidy_beside_executable(*exe); removed > 0) {
            util::logger("main").info("removed {} files beside the program", removed);
        }
    });
    if (t.joinable()) t.detach();
}

}  // namespace

util::Result<GuiEnd> run_gui(Args args, GuiLaunch launch, app::AppFactory factory) {
    util::init_logging(platform::config_dir());
    auto& log = util::logger("main");
    const bool debug = debug_flag(args);

    settings::load_settings();
    const settings::Settings current = settings::get();
    i18n::messages::set_locale(current.locale);

    std::optional<WindowRestore> restore;
    if (launch.restart_state) {
        restore = WindowRestore{launch.restart_state->window_pos, launch.restart_state->window_size,
                                launch.restart_state->min_window_width};
    }
    WindowOptions options = make_window_options(restore, launch.case_to_open.has_value(), debug, util::kAppVersion);
    options.icon = resources::app_icon();
    if (auto dir = settings::config_dir()) options.persistence_file = *dir / "app.ron";
    choose_renderer(current.force_software_renderer);
    options.force_context_failure = forced_context_failure(std::getenv(kTestGlFailureVar), adapter_env_is_warp());
    options.on_first_frame = tidy_beside_executable_in_background;

    app::AppInputs inputs;
    inputs.restart_state = std::move(launch.restart_state);
    inputs.case_to_open = std::move(launch.case_to_open);
    inputs.locked = launch.locked;
    inputs.debug = debug;
    inputs.after_update = has_flag(args, kAfterUpdateFlag);
    inputs.notices = std::move(launch.notices);
    inputs.handover_file = std::move(launch.handover_file);
    inputs.background_transparency_perc = current.background_transparency_perc;

    RunEnd end = run_window(options, std::move(factory), std::move(inputs));
    if (end.kind == RunEndKind::WindowGone && !wait_for_save_jobs(kSavesAfterWindowGone)) {
        log.warn("saves were still running when the program ended");
    }
    if (!settings::wait_for_background_saves(std::chrono::seconds(5))) {
        log.warn("a settings save was still running when the program ended");
    }
    switch (end.kind) {
        case RunEndKind::Closed:
            log.info("main window closed");
            return GuiEnd::Closed;
        case RunEndKind::WindowGone:
            log.info("main window destroyed from outside: closed");
            return GuiEnd::Closed;
        case RunEndKind::CreatorFailed:
        case RunEndKind::EventLoopFailed:
            log.error("GUI start failed: {}", end.text);
            return std::unexpected(std::move(end.text));
        case RunEndKind::RendererFailed:
            return renderer_fallback(end.text, args) == FallbackEnd::Relaunched ? GuiEnd::HandedOver
                                                                                : GuiEnd::Reported;
        case RunEndKind::ProgramError:
            log.error("{}", end.text);
            show_fatal_error(end.text);
            return GuiEnd::Reported;
    }
    return GuiEnd::Closed;
}

}  // namespace qrv_main
