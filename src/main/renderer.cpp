/*
 * Selects hardware or software OpenGL through environment variables and handles a renderer that
 * fails. The adapter variable is the shared state: choose_renderer may set it, adapter_env_is_warp
 * reads it, and a relaunched process inherits it as "warp". That value also stops a chain of
 * relaunches, since a failure under it is reported instead.
 */
#include "main/renderer.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "main/fatal_report.hpp"
#include "main/messages.hpp"
#include "platform/process.hpp"
#include "util/fatal_error.hpp"
#include "util/logging.hpp"

namespace qrv_main {

namespace {

void set_env_or_die(const char* name, const char* value) {
    if (::setenv(name, value, 1) != 0) {
        util::fatal_error(std::string("set ") + name + ": " + std::strerror(errno));
    }
}

}  // namespace

bool adapter_value_is_warp(const char* value) { return value != nullptr && equals_ascii_ci(value, "warp"); }

bool adapter_env_is_warp() { return adapter_value_is_warp(std::getenv(kAdapterVar)); }

void choose_renderer(bool software_by_setting) {
    // A false setting clears nothing, so a relaunched process keeps the inherited "warp" and stays
    // on software.
    if (software_by_setting) set_env_or_die(kAdapterVar, "warp");
    if (adapter_env_is_warp()) {
        set_env_or_die(kMesaSoftwareVar, "1");
        util::logger("main").info("renderer: OpenGL on the software rasteriser");
    } else {
        util::logger("main").info("renderer: OpenGL");
    }
}

// With "hardware" the result is false once the software adapter is active; with "always" it is
// true on both.
bool forced_context_failure(const char* hook_value, bool warp) {
    if (hook_value == nullptr) return false;
    const std::string_view v(hook_value);
    return v == "always" || (v == "hardware" && !warp);
}

Relaunch software_relaunch(const std::filesystem::path& exe, Args args) {
    Relaunch r;
    r.argv.push_back(exe.string());
    // Skips the old program path, which exe replaces; the check keeps begin() + 1 valid for an
    // empty list.
    if (!args.empty()) r.argv.insert(r.argv.end(), args.begin() + 1, args.end());
    r.env_overrides = {{kAdapterVar, "warp"}, {kMesaSoftwareVar, "1"}};
    return r;
}

FallbackEnd renderer_fallback(std::string_view reason, Args args) {
    auto& log = util::logger("main");
    log.error("renderer failed: {}", reason);
    if (!adapter_env_is_warp()) {
        if (auto exe = platform::current_exe()) {
            const Relaunch r = software_relaunch(*exe, args);
            if (auto child = platform::spawn({r.argv, r.env_overrides})) {
                log.info("relaunched with the software adapter as process {}", child->pid());
                return FallbackEnd::Relaunched;
            } else {
                log.error("relaunch with the software adapter: {}", child.error());
            }
        } else {
            log.error("relaunch with the software adapter: current_exe: {}", exe.error());
        }
    }
    // Reached when software was already in use, the program path is unknown or the spawn failed.
    show_fatal_error(video_init_error_text(reason));
    return FallbackEnd::Reported;
}

}  // namespace qrv_main
