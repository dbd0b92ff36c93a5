#pragma once
// A stand-in application that paints an empty dark canvas, used until the application object
// is plugged into the launch.

#include "app/frame_host.hpp"

namespace qrv_main {

[[nodiscard]] app::AppFactory blank_canvas_factory();

}  // namespace qrv_main
