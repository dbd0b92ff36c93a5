/*
 * Turns the launch's facts (restart state, case to open, debug flag, version) into the window's
 * options; fields not set here keep the defaults of WindowOptions.
 */
#include "main/window_options.hpp"

#include <cmath>

namespace qrv_main {

std::string window_title(std::string_view version, bool debug) {
    std::string title = "Quorvalen ";
    // Without a dot, find gives npos and substr keeps everything: "3.12.1" gives "3", "dev" stays
    // "dev".
    title += version.substr(0, version.find('.'));
    if (debug) title += " (DEBUG)";
    return title;
}

float min_window_width(std::optional<float> restored) {
    if (restored && std::isfinite(*restored) && *restored > 0.0f && *restored <= kMaxMinWidth) return *restored;
    return kDefaultMinWidth;
}

WindowOptions make_window_options(const std::optional<WindowRestore>& restore, bool has_case_to_open, bool debug,
                                  std::string_view version) {
    WindowOptions o;
    o.title = window_title(version, debug);
    if (restore) {
        o.outer_pos = restore->outer_pos;
        o.inner_size = restore->inner_size;
        o.min_width = min_window_width(restore->min_width);
    }
    // A restart without a case is both decorated and written back.
    o.decorated = restore.has_value() || has_case_to_open;
    o.persistence_written = !has_case_to_open;
    return o;
}

}  // namespace qrv_main
