// The frame's steps whose subsystems are not built yet: each does nothing yet; its comment says
// what it will do.

#include "app/app.hpp"

namespace app {

// Deletes the file handed over with the restart state.
void App::remove_handover_file(Frame&) {}

}  // namespace app
