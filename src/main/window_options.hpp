#pragma once
// The main window's options for one GUI run, derived before the window exists.

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "resources/image.hpp"

namespace qrv_main {

// The window fields of a restart state that the launch uses.
struct WindowRestore {
    std::optional<std::array<float, 2>> outer_pos;
    std::optional<std::array<float, 2>> inner_size;
    std::optional<float> min_width;
};

inline constexpr float kDefaultMinWidth = 960.0f;
inline constexpr float kMaxMinWidth = 10000.0f;
inline constexpr std::array<float, 2> kDefaultInnerSize = {1280.0f, 800.0f};

struct WindowOptions {
    std::string title;
    std::optional<std::array<float, 2>> outer_pos;   // none: the window system places it
    std::optional<std::array<float, 2>> inner_size;  // none: the default size
    float min_width = kDefaultMinWidth;
    float min_height = 240.0f;
    bool decorated = true;
    bool transparent = true;
    bool vsync = true;
    std::shared_ptr<const resources::RgbaImage> icon;  // none: no window icon
    // ImGui's own UI memory; none when the user's folders are unknown.
    std::optional<std::filesystem::path> persistence_file;
    // Whether the run writes that memory back (every 30 seconds and at its end), or only reads
    // it. A window opened for a case beside the first one leaves the first one's memory as it
    // found it: both share one file, and the last to close would otherwise decide what the
    // first window finds at its next start.
    bool persistence_written = true;
    // Ask for an OpenGL version no driver offers, so that context creation fails (used to test
    // the software fallback).
    bool force_context_failure = false;
    // Called once, on the UI thread, right after the first frame was presented.
    std::function<void()> on_first_frame;
    // Called on the UI thread after every frame was presented, with the time the frame began
    // (after the wait for events); benchmarks time whole frames with it.
    std::function<void(std::chrono::steady_clock::time_point)> on_frame_presented;
    // Called on the UI thread each time the loop is about to wait for input, with the time at
    // which it will run the next frame without input (none: only input or a worker's wake-up
    // brings one); not while a worker's result is on its way, which ends the wait at once. Tests
    // learn from it that the window has settled.
    std::function<void(std::optional<std::chrono::steady_clock::time_point>)> on_wait;
};

// "Quorvalen " + the version up to its first "." (the whole text when it has none), then
// " (DEBUG)" when `debug`.
[[nodiscard]] std::string window_title(std::string_view version, bool debug);

// A restored minimum width is used when it is a positive finite number not above 10,000;
// otherwise 960.
[[nodiscard]] float min_window_width(std::optional<float> restored);

// Position and size come from the restart state when there is one. A plain start (no restart
// state, no case to open) opens undecorated: the splash shows first and decorates the window
// when it ends. A start with a case to open is a window opened beside the first one: it does
// not write the UI memory back.
[[nodiscard]] WindowOptions make_window_options(const std::optional<WindowRestore>& restore, bool has_case_to_open,
                                                bool debug, std::string_view version);

}  // namespace qrv_main
