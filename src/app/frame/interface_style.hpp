#pragma once
// The look of the interface beyond its fonts: windows drawn opaque, so that dialogs and modals
// do not let the canvas show through them.

struct ImGuiStyle;

namespace app {

void apply_interface_style(ImGuiStyle& style);

}  // namespace app
