#pragma once
// run_gui: the one way into the GUI. Logging, settings, renderer choice and window options are
// set up here, the window host runs the application, and how the run ended is turned into what
// the caller reports.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/frame/host.hpp"
#include "main/command_line.hpp"
#include "util/result.hpp"

namespace qrv_main {

struct GuiLaunch {
    std::optional<app::PersistedState> restart_state;
    std::optional<std::string> case_to_open;
    bool locked = false;
    std::vector<app::PersistentNotice> notices;  // shown by the GUI from its first frame
    std::optional<std::filesystem::path> handover_file;  // the restart state's file, deleted once read
};

enum class GuiEnd {
    Closed,      // the user closed the main window
    HandedOver,  // a relaunched copy of the program with the software adapter took over
    Reported,    // a failure was shown to the user (renderer message or program error)
};

// An error is a failed start the caller must report ("Quorvalen error:"): the application
// creator failed or the window system could not be reached. Renderer failures and exceptions
// of the run are handled here.
[[nodiscard]] util::Result<GuiEnd> run_gui(Args args, GuiLaunch launch, app::AppFactory factory);

}  // namespace qrv_main
