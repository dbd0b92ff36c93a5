#pragma once
// Small ImGui helpers shared by the toolbar's parts: translated texts ready to draw, text at a
// given point size, colours faded with the scope's opacity, and the disabled state of the scope.

#include <string>
#include <string_view>

#include <imgui.h>

#include "i18n/message_args.hpp"

namespace ui::toolbar {

// The text of message `id` without the directional isolation marks (the font has no glyphs for
// them).
[[nodiscard]] std::string text(std::string_view id, const i18n::MessageArgs& args = {});

// Draws with the current font scaled to `points` until the scope ends.
class ScopedFontSize {
public:
    explicit ScopedFontSize(float points);
    ~ScopedFontSize();
    ScopedFontSize(const ScopedFontSize&) = delete;
    ScopedFontSize& operator=(const ScopedFontSize&) = delete;

private:
    ImFont* font_;
    float saved_scale_;
};

// An unmultiplied RGBA colour with the scope's opacity applied (a disabled scope fades what it
// paints by hand, as it fades its widgets).
[[nodiscard]] ImU32 faded(ImU32 rgba);
[[nodiscard]] constexpr ImU32 rgba(int r, int g, int b, int a) { return IM_COL32(r, g, b, a); }

// Widgets added now take no input (a disabled scope is open).
[[nodiscard]] bool scope_disabled();

// Shows `text` as the hover text of the last item while the pointer is over it, also when the
// item is disabled.
void hover_text(std::string_view text);

}  // namespace ui::toolbar
