#pragma once
// One GUI run: the GLFW window with an OpenGL 3.3 core context, the ImGui context with its
// GLFW and OpenGL3 backends, and the frame loop that drives the application's FrameHandler.
// How the run ended is returned as a value; the launch decides what follows (a normal end,
// the software fallback, or a report).

#include <string>
#include <vector>

#include "app/frame/host.hpp"
#include "main/window_options.hpp"

namespace qrv_main {

enum class RunEndKind {
    Closed,            // the main window closed normally
    WindowGone,        // the main window was destroyed from outside (another client of the window
                       // system): the run ended as a close ends it, with nobody left to ask
    CreatorFailed,     // the application creator returned an error
    EventLoopFailed,   // the window system could not be reached (no display)
    RendererFailed,    // OpenGL context, pixel format or painter failure, or an exception before
                       // the application existed
    ProgramError,      // an exception escaped the application's construction or a frame
};

struct RunEnd {
    RunEndKind kind = RunEndKind::Closed;
    std::string text;  // the error's text, or the panic report for ProgramError
};

// The parts of a `width` × `height` framebuffer outside `covered` (clipped to it): the bands
// above and below it across the whole width, and those left and right of it beside it; empty
// bands are left out. All of the framebuffer when `covered` lies outside it.
[[nodiscard]] std::vector<app::PixelRectI> rects_around(int width, int height, app::PixelRectI covered);

[[nodiscard]] RunEnd run_window(const WindowOptions& options, app::AppFactory factory, app::AppInputs inputs);

}  // namespace qrv_main
