#pragma once
// Renderer choice and the software fallback. The GUI draws through OpenGL 3.3; the software
// adapter is Mesa's llvmpipe, selected with QUORVALEN_ADAPTER=warp (which this process turns
// into LIBGL_ALWAYS_SOFTWARE=1 for Mesa). When the renderer fails before the application
// exists, the executable starts itself again once with the software adapter forced; a process
// that already runs with it reports the failure instead.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "main/command_line.hpp"

namespace qrv_main {

inline constexpr const char* kAdapterVar = "QUORVALEN_ADAPTER";
inline constexpr const char* kMesaSoftwareVar = "LIBGL_ALWAYS_SOFTWARE";
// Test hook: "always" makes every OpenGL context creation fail, "hardware" only those not on
// the software adapter (so the relaunched process succeeds).
inline constexpr const char* kTestGlFailureVar = "QUORVALEN_TEST_GL_FAILURE";

// True for "warp" in any letter case, exactly 4 bytes; false for null.
[[nodiscard]] bool adapter_value_is_warp(const char* value);
// Reads QUORVALEN_ADAPTER on every call.
[[nodiscard]] bool adapter_env_is_warp();

// Applies the renderer choice to this process before the window exists: the setting forces
// the software adapter by setting QUORVALEN_ADAPTER=warp; with the software adapter forced,
// Mesa is told to rasterise in software. Failing to set a variable is fatal.
void choose_renderer(bool software_by_setting);

// Whether the test hook asks this process's context creation to fail.
[[nodiscard]] bool forced_context_failure(const char* hook_value, bool warp);

struct Relaunch {
    std::vector<std::string> argv;
    std::vector<std::pair<std::string, std::string>> env_overrides;
};

// The command that starts `exe` again with this process's arguments after the program path,
// unchanged and in order, and the software adapter forced in its environment.
[[nodiscard]] Relaunch software_relaunch(const std::filesystem::path& exe, Args args);

enum class FallbackEnd {
    Relaunched,  // a software-rendering copy of the program took over
    Reported,    // the failure was shown to the user
};

// After a renderer failure with `reason`: relaunch unless already on the software adapter;
// otherwise, or when the relaunch cannot start, show the "could not start its graphics"
// message with the reason.
[[nodiscard]] FallbackEnd renderer_fallback(std::string_view reason, Args args);

}  // namespace qrv_main
