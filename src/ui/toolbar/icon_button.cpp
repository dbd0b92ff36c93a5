/*
 * Draws toolbar icons as square buttons and reports clicks, hover and rectangles for one frame. A
 * call looks up the icon's texture for the current framebuffer scale, draws the picture or a "?"
 * of the same size, reads the item state back and then attaches the hover text. Enabled or
 * disabled comes from the surrounding ImGui scope, which sets both the tint and the kind of hover
 * text. The lock toggle shares the texture path but keeps an ID of its own, falls back to a
 * hand-drawn padlock and changes the canvas state itself.
 */
#include "ui/toolbar/icon_button.hpp"

#include <string>

#include <imgui_internal.h>

#include "ui/toolbar/actions.hpp"
#include "ui/toolbar/draw_helpers.hpp"

namespace ui::toolbar {

namespace {

// Null when the icon has no texture, so callers need a fallback. The lookup runs on each draw with
// the current framebuffer scale.
const resources::IconTexture* texture_of(ToolbarContext& ctx, std::string_view icon) {
    const double ppp = ImGui::GetIO().DisplayFramebufferScale.x;
    return resources::icon_texture(ctx.icons, icon, ppp, ctx.upload, ctx.atlas.get());
}

// Texture buttons get the same size from the icon side plus ImGui's own padding, so the fallbacks
// must use this one to keep the row's pitch: side 30 with padding 4 gives 38.
ImVec2 button_size(const ToolbarContext& ctx) {
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    return {ctx.icon_side + 2.0f * pad.x, ctx.icon_side + 2.0f * pad.y};
}

// The icon's texture as a square button of the icon size, tinted. True when clicked.
bool texture_button(const ToolbarContext& ctx, const resources::IconTexture& tex, ImVec4 tint) {
    const float s = ctx.icon_side;
    return ImGui::ImageButtonEx(ImGui::GetID("icon"), tex.texture.imgui_id(), ImVec2(s, s), tex.uv0, tex.uv1,
                                ImGui::GetStyle().FramePadding, ImVec4(0, 0, 0, 0), tint);
}

// The picture button, or "?" when the icon has no texture. True when clicked.
bool picture_button(ToolbarContext& ctx, std::string_view icon, ImVec4 tint) {
    // The icon name separates the buttons' IDs, as they all use "icon" below it; the same icon
    // twice in one ID scope would clash. The begin and end form is used because a string_view need
    // not end in a null character.
    ImGui::PushID(icon.data(), icon.data() + icon.size());
    bool clicked = false;
    if (const auto* tex = texture_of(ctx, icon)) {
        clicked = texture_button(ctx, *tex, tint);
    } else {
        clicked = ImGui::Button("?", button_size(ctx));
    }
    ImGui::PopID();
    return clicked;
}

// Reads ImGui's last item, so it must run straight after the button, before anything else is
// submitted. ImGui reports a disabled item as not hovered here, so `hovered` stays false for it.
ButtonResponse response(bool clicked) {
    ButtonResponse r;
    r.clicked = clicked;
    r.hovered = ImGui::IsItemHovered();
    r.min = ImGui::GetItemRectMin();
    r.max = ImGui::GetItemRectMax();
    return r;
}

void attach_hover_texts(const ToolbarContext& ctx, std::string_view tooltip, std::string_view disabled_hover) {
    if (!scope_disabled()) {
        hover_text(tooltip);
        return;
    }
    // Both texts may apply at once: the read-only hint comes first and the button's own reason on
    // the next line. The normal tooltip is left out while disabled.
    std::string t;
    if (ctx.read_only_hint) t = *ctx.read_only_hint;
    if (!disabled_hover.empty()) {
        if (!t.empty()) t += '\n';
        t += disabled_hover;
    }
    hover_text(t);
}

// A padlock drawn by hand for a lock icon that has no texture (the lock characters lie beyond
// the 16-bit glyph range of the GUI's fonts).
void draw_padlock(ImVec2 min, ImVec2 max, bool locked) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImU32 col = ImGui::GetColorU32(ImGuiCol_Text);
    const ImVec2 c{(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f};
    // The unit everything scales with: a button 40 high gives u = 7.2, so a body about 23 wide and
    // 14 high.
    const float u = (max.y - min.y) * 0.18f;
    dl->AddRectFilled({c.x - 1.6f * u, c.y - 0.2f * u}, {c.x + 1.6f * u, c.y + 1.8f * u}, col, 0.2f * u);
    // An open shackle moves right by 1.2 units and loses its right leg, so it stands clear of the
    // body on that side.
    const float shift = locked ? 0.0f : 1.2f * u;
    // With y pointing down, the angles from pi to 2 pi trace the upper half of the circle.
    dl->PathArcTo({c.x + shift, c.y - 0.8f * u}, 1.0f * u, IM_PI, 2.0f * IM_PI, 12);
    dl->PathStroke(col, 0, 0.35f * u);
    dl->AddLine({c.x - 1.0f * u + shift, c.y - 0.8f * u}, {c.x - 1.0f * u + shift, c.y - 0.2f * u}, col, 0.35f * u);
    if (locked) dl->AddLine({c.x + 1.0f * u, c.y - 0.8f * u}, {c.x + 1.0f * u, c.y - 0.2f * u}, col, 0.35f * u);
}

}  // namespace

float button_height(const ToolbarContext& ctx) { return button_size(ctx).y; }

ButtonResponse icon_button(ToolbarContext& ctx, std::string_view icon, std::string_view tooltip,
                           std::string_view disabled_hover) {
    // A disabled button shows its icon at alpha 80 (and the scope fades it further).
    const ImVec4 tint = scope_disabled() ? ImVec4(1, 1, 1, 80.0f / 255.0f) : ImVec4(1, 1, 1, 1);
    const ButtonResponse r = response(picture_button(ctx, icon, tint));
    attach_hover_texts(ctx, tooltip, disabled_hover);
    ImGui::SameLine();
    return r;
}

ButtonResponse icon_button_enabled(ToolbarContext& ctx, std::string_view icon, std::string_view tooltip, bool enabled,
                                   std::string_view disabled_hover) {
    // icon_button must run inside this scope, because it asks the scope for its tint and hover
    // text.
    ImGui::BeginDisabled(!enabled);
    const ButtonResponse r = icon_button(ctx, icon, tooltip, disabled_hover);
    ImGui::EndDisabled();
    return r;
}

float lock_toggle(ToolbarContext& ctx, interaction::CanvasState& canvas) {
    // Taken before the click is handled, so that the style push and pop below stay paired even
    // when the click switches the lock.
    const bool locked = canvas.canvas_locked;
    const std::string tooltip = text(locked ? "lock-locked-tooltip" : "lock-unlocked-tooltip");
    const std::string_view icon = locked ? "lock.svg" : "lock-open.svg";
    if (locked) {
        // The toolkit's selected look.
        ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
    }
    // A fixed ID, since the icon's name changes with the state.
    ImGui::PushID("lock");
    bool clicked = false;
    if (const auto* tex = texture_of(ctx, icon)) {
        clicked = texture_button(ctx, *tex, ImVec4(1, 1, 1, 1));
    } else {
        clicked = ImGui::Button("##padlock", button_size(ctx));
        draw_padlock(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), locked);
    }
    ImGui::PopID();
    if (locked) ImGui::PopStyleColor();
    hover_text(tooltip);
    const float width = ImGui::GetItemRectSize().x;
    if (clicked) {
        canvas.canvas_locked = !locked;
        // No tool or selection survives into read-only mode.
        if (canvas.canvas_locked) reset_tool(canvas);
    }
    return width;
}

}  // namespace ui::toolbar
