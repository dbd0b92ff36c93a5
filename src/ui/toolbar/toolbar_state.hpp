#pragma once
// What the main toolbar keeps between frames. ToolbarContext is lent to every toolbar button:
// the icon textures, the read-only hint shown on disabled buttons, this frame's icon size and the
// memory of the open group popup. ToolbarState is the App's toolbar group.

#include <memory>
#include <optional>
#include <string>

#include <imgui.h>

#include "resources/icon_atlas.hpp"
#include "resources/icon_texture.hpp"

namespace ui::toolbar {

// The toolbar's popups (edit group, case menu, markers, drawing, animations): at most one is
// open at a time, by its popup id. Opening one replaces the other.
struct PopupMemory {
    ImGuiID open = 0;      // 0: none
    int shown_frame = -1;  // ImGui frame count in which the open popup was last shown
};

struct ToolbarContext {
    resources::IconTextureCache icons;
    // Makes an icon's texture; the GUI uploads through OpenGL, tests hand in a fake.
    resources::TextureUploader upload = resources::upload_texture;
    // Room for the icons in the GUI's font texture; none in tests, where every icon has a fake
    // texture of its own.
    std::shared_ptr<resources::IconAtlas> atlas;
    // The text of "read-only-toolbar-hint" while the canvas is locked, else none; rewritten every
    // frame.
    std::optional<std::string> read_only_hint;
    float icon_side = 30.0f;  // this frame's icon size
    PopupMemory popups;
};

struct ToolbarState {
    ToolbarContext context;
    float min_width_sent = 0.0f;  // the last minimum window width sent
    // Set by the frame update once it has given the main window its first size; the first frame
    // whose minimum width is settled widens the window to the full toolbar once and clears it.
    bool fit_toolbar_once = false;
    bool icons_loaded = false;  // every toolbar icon has been rasterised once
    float panel_bottom = 0.0f;  // y of the toolbar panel's lower edge in the last frame
};

}  // namespace ui::toolbar
