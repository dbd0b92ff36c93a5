// The file handed over with the restart state, deleted once per run by the first full frame:
// the state is in memory by then and nobody reads the file again.

#include <utility>

#include "app/app.hpp"
#include "util/fs_quiet.hpp"

namespace app {

void App::remove_handover_file(Frame&) {
    if (auto file = std::exchange(startup.handover_file, std::nullopt)) util::remove_file_quiet(*file);
}

}  // namespace app
