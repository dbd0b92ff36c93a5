#include "main/entry.hpp"

#include <cstdio>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/app.hpp"
#include "app/recording/persisted_state.hpp"
#include "main/command_line.hpp"
#include "main/fatal_report.hpp"
#include "main/gui_launch.hpp"
#include "main/overlay_role.hpp"
#include "main/recorder_role.hpp"
#include "main/roles.hpp"
#include "main/unreturned_recording.hpp"
#include "platform/folders.hpp"
#include "util/logging.hpp"

namespace qrv_main {

namespace {

int report(std::string_view heading, std::string_view error) {
    std::string text(heading);
    text += '\n';
    text += error;
    show_fatal_error(text);
    return kExitFailure;
}

int finish_gui(const util::Result<GuiEnd>& end) {
    if (!end) return report("Quorvalen error:", end.error());
    return *end == GuiEnd::Reported ? kExitFailure : kExitOk;
}

int run_role(Args args, const RecorderRole& role) {
    util::init_logging(platform::config_dir());
    auto host = system_recorder_host();
    return run_recorder_role(role.state_path, *host, [&](GuiLaunch launch) {
        launch.handover_file = role.state_path;
        // Should the resumed GUI fall back to the software renderer, the relaunched copy
        // restores the saved state instead of recording again.
        std::vector<std::string> resume_args{args.empty() ? std::string() : args.front(),
                                             std::string(kRestoreStateFlag), role.state_path};
        if (debug_flag(args)) resume_args.emplace_back(kDebugFlag);
        return finish_gui(run_gui(resume_args, std::move(launch), app::app_factory()));
    });
}

int run_role(Args args, const OverlayRole&) {
    auto host = system_overlay_host();
    return run_overlay_role(args, *host);
}

int run_role(Args args, const RestoreRole& role) {
    auto state = app::PersistedState::load(role.state_path);
    if (!state) return report("Quorvalen restore error:", state.error());
    auto dir = app::recording_dir();
    if (!dir) return report("Quorvalen restore error:", "temporary folder: " + dir.error());
    if (auto ok = app::check_recording_paths(*state, *dir); !ok) return report("Quorvalen restore error:", ok.error());
    GuiLaunch launch;
    launch.restart_state = std::move(*state);
    // Only a state file this program left in its own folder is deleted once read; a file the
    // user named elsewhere stays theirs.
    if (app::is_restart_state_file(role.state_path, *dir)) launch.handover_file = role.state_path;
    return finish_gui(run_gui(args, std::move(launch), app::app_factory()));
}

int run_role(Args args, const GuiRole& role) {
    GuiLaunch launch;
    launch.case_to_open = role.case_id;
    launch.locked = role.locked;
    std::vector<std::string> gui_args(args.begin(), args.end());
    // A recording whose recorder died comes back at the next start that opens no case, as it
    // would have come back from the recorder.
    std::optional<UnreturnedRecording> unreturned;
    if (!role.case_id) {
        util::init_logging(platform::config_dir());
        auto dir = app::recording_dir();
        if (dir) {
            unreturned = take_up_unreturned_recording(*dir, system_state_owners());
        } else {
            util::logger("main").warn("no look for a recording that did not come back: {}", dir.error());
        }
    }
    if (unreturned) {
        launch.restart_state = std::move(unreturned->state);
        launch.handover_file = unreturned->file;
        // Should the GUI fall back to the software renderer, the relaunched copy restores the
        // same state.
        if (gui_args.empty()) gui_args.emplace_back();  // the program path's place
        gui_args.emplace_back(kRestoreStateFlag);
        gui_args.push_back(unreturned->file.string());
    }
    return finish_gui(run_gui(gui_args, std::move(launch), app::app_factory()));
}

}  // namespace

int run(int argc, char** argv) {
    install_panic_hook();
    const std::vector<std::string> args = collect_args(argc, argv);
    const Role role = choose_role(args);
    return std::visit([&](const auto& r) { return run_role(args, r); }, role);
}

}  // namespace qrv_main
