#include "platform/thread_windows.hpp"

namespace platform {

bool enum_visible_window(const modal::WindowInfo& window, VisibleWindowList& list) {
    if (window.id != list.exclude && window.visible) list.handles.push_back(window.id);
    return true;
}

VisibleWindowList visible_thread_windows(modal::WindowSystem& windows, modal::WindowId exclude) {
    VisibleWindowList list;
    list.exclude = exclude;
    for (const modal::WindowInfo& w : windows.list_windows()) {
        if (!enum_visible_window(w, list)) break;
    }
    return list;
}

}  // namespace platform
