/*
 * Maps the command line to a role by returning at the first check that matches, so flags of later
 * roles are then ignored.
 */
#include "main/roles.hpp"

namespace qrv_main {

Role choose_role(Args args) {
    if (auto path = flag_value(args, kRecordThenResumeFlag)) return RecorderRole{std::move(*path)};
    if (has_flag(args, kOverlayFlag)) return OverlayRole{};
    if (auto path = flag_value(args, kRestoreStateFlag)) return RestoreRole{std::move(*path)};

    GuiRole gui;
    gui.case_id = flag_value(args, kOpenCaseIdFlag);
    // With `--open-case-id --locked` the id is dropped, yet the window still starts locked, since
    // the next line searches all arguments itself.
    if (gui.case_id && gui.case_id->starts_with("--")) gui.case_id.reset();
    gui.locked = has_flag_ascii_ci(args, kLockedFlag);
    return gui;
}

bool debug_flag(Args args) { return has_flag_ascii_ci(args, kDebugFlag); }

}  // namespace qrv_main
