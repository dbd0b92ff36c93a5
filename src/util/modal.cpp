/*
 * Works out from a fresh window list which window is the dialog and which its modal, then links
 * them through WindowSystem. Nothing is remembered between frames: once the modal is owned by the
 * dialog, the next call recognises the chain by that owner and only disables the main window's own
 * windows.
 */
#include "util/modal.hpp"

#include <algorithm>

namespace modal {
namespace {

uint64_t area(const WindowInfo& w) {
    if (!w.rect) return 0;
    // Widened before multiplying: 65536 x 65536 would wrap to 0 in 32 bits.
    return uint64_t{w.rect->width} * uint64_t{w.rect->height};
}

}  // namespace

void sync_modal_owners(WindowSystem& windows, WindowId main_window, bool modal_open) {
    std::vector<WindowInfo> collected;
    for (WindowInfo& w : windows.list_windows()) {
        if (w.visible && w.id != main_window) collected.push_back(std::move(w));
    }

    if (!modal_open) {
        for (const WindowInfo& w : collected) {
            if (w.owner == main_window && !w.enabled) windows.set_enabled(w.id, true);
        }
        return;
    }

    // These lists point into collected, which must not change from here on.
    std::vector<const WindowInfo*> owned_by_main;
    std::vector<const WindowInfo*> unowned;
    bool owned_by_other = false;
    for (const WindowInfo& w : collected) {
        if (!w.owner) unowned.push_back(&w);
        else if (*w.owner == main_window) owned_by_main.push_back(&w);
        else owned_by_other = true;
    }

    if (owned_by_other) {
        for (const WindowInfo* w : owned_by_main) windows.set_enabled(w->id, false);
        return;
    }

    std::vector<const WindowInfo*> candidates = owned_by_main;
    candidates.insert(candidates.end(), unowned.begin(), unowned.end());
    // A lone window has no partner, and disabling it could leave the user nothing to answer.
    if (candidates.size() < 2) return;
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const WindowInfo* a, const WindowInfo* b) { return area(*a) > area(*b); });

    const WindowInfo& dialog = *candidates[0];
    const WindowInfo& modal = *candidates[1];
    // An empty owner compares unequal to any id, so an unowned window is linked too.
    if (dialog.owner != main_window) windows.set_owner(dialog.id, main_window);
    if (modal.owner != dialog.id) windows.set_owner(modal.id, dialog.id);
    windows.set_enabled(dialog.id, false);
}

}  // namespace modal
