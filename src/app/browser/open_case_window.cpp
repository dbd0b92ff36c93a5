/*
 * Builds the command line that shows a diagnostic in a second process and starts that process; the
 * id check sits inside the argv builder, so a refused id ends the attempt before anything is
 * spawned.
 */
#include "app/browser/open_case_window.hpp"

namespace app {

bool is_case_id_argument(std::string_view id) {
    // Searches the whole view, so a NUL in the middle is found too.
    return !id.empty() && id.front() != '-' && id.find('\0') == std::string_view::npos;
}

util::Result<std::vector<std::string>> open_case_window_argv(const std::string& exe, std::string_view id) {
    if (!is_case_id_argument(id)) return util::fail("not a diagnostic id");
    return std::vector<std::string>{exe, "--open-case-id", std::string(id), "--locked"};
}

util::Status open_case_in_new_window(std::string_view id) {
    const auto exe = QRV_TRY_CTX(platform::current_exe(), "current_exe");
    auto argv = QRV_TRY(open_case_window_argv(exe.string(), id));
    (void)QRV_TRY_CTX(platform::spawn_unattended({std::move(argv), {}}), "spawn");
    return {};
}

}  // namespace app
