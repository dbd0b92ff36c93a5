/*
 * Runs the popups of folded toolbar groups on plain ImGui windows instead of ImGui's own popup
 * stack. PopupMemory holds the open popup's id, 0 for none, and the last frame in which it was
 * shown. The button is handled first and may toggle that id; show_group_popup then draws the
 * matching popup and decides whether this frame's input closes it. Call them in that order: a
 * second click on the button clears the id before the popup looks at the click, whereas the
 * reverse order would close the popup and open it again.
 */
#include "ui/toolbar/group_button.hpp"

#include <cstdio>

#include <GLFW/glfw3.h>
#include <imgui_internal.h>

#include "ui/toolbar/draw_helpers.hpp"

namespace ui::toolbar {

namespace {

void draw_group_triangle(ImVec2 max) {
    const ImVec2 c{max.x - 5.0f, max.y - 5.0f};
    // Listed clockwise on screen, the winding that ImGui's anti-aliased fill expects.
    const ImVec2 pts[3] = {{c.x - 3.5f, c.y - 2.6f}, {c.x + 3.5f, c.y - 2.6f}, {c.x, c.y + 2.6f}};
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddConvexPolyFilled(pts, 3, faded(rgba(230, 236, 242, 255)));
    dl->AddPolyline(pts, 3, faded(rgba(10, 14, 20, 180)), ImDrawFlags_Closed, 1.0f);
}

// A release of any pointer button in this frame, and where it was.
struct Click {
    bool any = false;
    bool outside = false;
};

// Uses releases because ImGui buttons by default also fire on release, so a click and its closing
// effect fall in the same frame.
Click frame_click(ImVec2 min, ImVec2 max) {
    const ImGuiIO& io = ImGui::GetIO();
    Click c;
    const ImRect r(min, max);
    for (int b = 0; b < IM_ARRAYSIZE(io.MouseReleased); ++b) {
        if (!io.MouseReleased[b]) continue;
        c.any = true;
        if (!r.Contains(io.MousePos)) c.outside = true;
    }
    return c;
}

}  // namespace

ImGuiID popup_id(std::string_view id_source) { return ImHashStr(id_source.data(), id_source.size(), 0); }

void toggle_popup(PopupMemory& memory, ImGuiID popup) {
    if (memory.open == popup) {
        memory.open = 0;
    } else {
        memory.open = popup;
        // Forgets the frame of the popup being replaced. If that one was shown in frame 9 and this
        // one opens in frame 10, the opening click would otherwise count as a closing click.
        memory.shown_frame = -1;
    }
}

GroupButtonResponse group_button(ToolbarContext& ctx, std::string_view id_source, std::string_view icon,
                                 std::string_view tooltip) {
    GroupButtonResponse r;
    r.button = icon_button(ctx, icon, tooltip);
    draw_group_triangle(r.button.max);
    r.popup = popup_id(id_source);
    if (r.button.clicked) toggle_popup(ctx.popups, r.popup);
    return r;
}

void show_group_popup(ToolbarContext& ctx, ImGuiID popup, ImVec2 anchor_min, ImVec2 anchor_max, PopupClosing closing,
                      const std::function<void()>& content) {
    PopupMemory& memory = ctx.popups;
    if (memory.open != popup) return;
    const int frame = ImGui::GetFrameCount();
    // False in the frame that opens the popup, so the release that opened it cannot close it; the
    // next frame is the first in which a click can.
    const bool shown_before = memory.shown_frame == frame - 1;

    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::SetNextWindowPos(ImVec2(anchor_min.x, anchor_max.y));
    ImGui::SetNextWindowSizeConstraints(ImVec2(anchor_max.x - anchor_min.x, 0.0f), ImVec2(FLT_MAX, FLT_MAX));
    // The toolkit's popup frame from the current style.
    ImGui::PushStyleColor(ImGuiCol_WindowBg, style.Colors[ImGuiCol_PopupBg]);
    // Begin draws the frame, so these are pushed before it and popped right after, leaving the
    // content with the normal style.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, style.PopupRounding);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, style.PopupBorderSize);
    char name[32];
    std::snprintf(name, sizeof name, "##toolbar_popup_%08X", popup);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
    ImGui::Begin(name, nullptr, flags);
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImGui::BringWindowToDisplayFront(window);
    // Near the right edge of the screen the popup moves left so that it fits.
    const float display_w = ImGui::GetIO().DisplaySize.x;
    // With a display 1280 wide, a popup 200 wide at x 1200 moves to 1080. One wider than the
    // display stays put. This comes before the content so that the buttons are laid out at the
    // final position.
    if (window->Pos.x + window->Size.x > display_w && window->Size.x <= display_w) {
        ImGui::SetWindowPos(ImVec2(display_w - window->Size.x, window->Pos.y));
    }
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2.0f, style.ItemSpacing.y));
    content();
    ImGui::PopStyleVar();
    const ImVec2 min = window->Pos;
    const ImVec2 max{window->Pos.x + window->Size.x, window->Pos.y + window->Size.y};
    ImGui::End();
    memory.shown_frame = frame;

    // Checked after the content has run, so a button inside has already reported its click when
    // the popup closes.
    const Click click = frame_click(min, max);
    const bool by_click = shown_before && (closing == PopupClosing::AnyClick ? click.any : click.outside);
    if (by_click || ImGui::IsKeyPressed(GLFW_KEY_ESCAPE, false)) memory.open = 0;
}

}  // namespace ui::toolbar
