#include "main/entry.hpp"

#include <cstdio>
#include <string>
#include <variant>

#include "app/persisted_state.hpp"
#include "main/blank_canvas.hpp"
#include "main/command_line.hpp"
#include "main/fatal_report.hpp"
#include "main/gui_launch.hpp"
#include "main/overlay_args.hpp"
#include "main/roles.hpp"

namespace qrv_main {

namespace {

constexpr const char* kRecordingUnavailable = "recording component not available";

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

int run_role(Args args, const RecorderRole&) { return report("Quorvalen recording error:", kRecordingUnavailable); }

int run_role(Args args, const OverlayRole&) {
    auto parsed = parse_overlay_args(args);
    if (!parsed) {
        std::fprintf(stderr, "[overlay] %s\n", parsed.error().c_str());
        return kExitUsage;
    }
    return report("Quorvalen recording error:", kRecordingUnavailable);
}

int run_role(Args args, const RestoreRole& role) {
    auto state = app::PersistedState::load(role.state_path);
    if (!state) return report("Quorvalen restore error:", state.error());
    auto dir = app::recording_dir();
    if (!dir) return report("Quorvalen restore error:", "temporary folder: " + dir.error());
    if (auto ok = app::check_recording_paths(*state, *dir); !ok) return report("Quorvalen restore error:", ok.error());
    GuiLaunch launch;
    launch.restart_state = std::move(*state);
    return finish_gui(run_gui(args, std::move(launch), blank_canvas_factory()));
}

int run_role(Args args, const GuiRole& role) {
    GuiLaunch launch;
    launch.case_to_open = role.case_id;
    launch.locked = role.locked;
    return finish_gui(run_gui(args, std::move(launch), blank_canvas_factory()));
}

}  // namespace

int run(int argc, char** argv) {
    install_panic_hook();
    const std::vector<std::string> args = collect_args(argc, argv);
    const Role role = choose_role(args);
    return std::visit([&](const auto& r) { return run_role(args, r); }, role);
}

}  // namespace qrv_main
