/*
 * Goes through one listing of the windows and collects the ids that are visible and not excluded.
 */
#include "platform/thread_windows.hpp"

namespace platform {

std::vector<modal::WindowId> visible_thread_windows(modal::WindowSystem& windows, modal::WindowId exclude) {
    std::vector<modal::WindowId> ids;
    for (const modal::WindowInfo& w : windows.list_windows()) {
        if (w.id != exclude && w.visible) ids.push_back(w.id);
    }
    return ids;
}

}  // namespace platform
