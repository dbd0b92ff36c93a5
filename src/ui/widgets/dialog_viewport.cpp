/*
 * Places, sizes and declares dialog windows in each frame, and lays an input-blocking layer under
 * them. show_dialog_window computes an outer size and a position from the settings and the screen,
 * asks DialogPlacements whether they must be applied, then runs the body between Begin and End.
 * DialogPlacements carries the state from frame to frame: applied geometry, shown sizes, closed
 * dialogs and the last focused name, which block_main_window uses to return the focus. Sizes
 * requested by a body go through resize_window_about_centre and leave the applied geometry
 * untouched.
 */
#include "ui/widgets/dialog_viewport.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "ui/widgets/viewport_keys.hpp"

namespace app {

namespace {

constexpr const char* kBlockerName = "##main-window-blocker";

// Moves `pos` on one axis so that [pos, pos + size] lies in [0, limit]; the start wins when
// the window is larger than the limit.
float keep_inside(float pos, float size, float limit) { return std::max(0.0f, std::min(pos, limit - size)); }

}  // namespace

WorkArea work_area_rect(const std::optional<PixelRect>& system_work_area, ImVec2 fallback, float pixels_per_point) {
    if (!system_work_area) return {0, 0, fallback.x, fallback.y};
    // At 2 pixels per point, a work area 3840 pixels wide becomes 1920 points.
    const float d = pixels_per_point > 0.5f ? pixels_per_point : 1.0f;  // NaN compares false: 1
    return {static_cast<float>(system_work_area->x) / d, static_cast<float>(system_work_area->y) / d,
            static_cast<float>(system_work_area->width) / d, static_cast<float>(system_work_area->height) / d};
}

std::optional<WorkArea> ScreenInfo::work_area() const {
    // The monitor size is required even when the work area's pixels are known; without it
    // dialog_position centres in the main window instead.
    if (!monitor_size) return std::nullopt;
    return work_area_rect(work_area_pixels, *monitor_size, pixels_per_point);
}

ImVec2 centre_in_work_area(const WorkArea& wa, ImVec2 size) {
    return {std::max(wa.x, wa.x + (wa.width - size.x) * 0.5f), std::max(wa.y, wa.y + (wa.height - size.y) * 0.5f)};
}

ImVec2 dialog_position(const ScreenInfo& screen, ImVec2 size) {
    ImVec2 p;
    if (const auto wa = screen.work_area()) {
        const ImVec2 on_screen = centre_in_work_area(*wa, size);
        // From screen to main-window coordinates. With a work area of 1440 x 875 at (0, 25), a 400
        // x 300 dialog centres at (520, 312.5); a window origin of (100, 50) makes that (420,
        // 262.5). In an 800 x 600 window, keep_inside then pulls x back to 400 and leaves y alone.
        p = {on_screen.x - screen.window_origin.x, on_screen.y - screen.window_origin.y};
    } else {
        p = {(screen.display_size.x - size.x) * 0.5f, (screen.display_size.y - size.y) * 0.5f};
    }
    return {keep_inside(p.x, size.x, screen.display_size.x), keep_inside(p.y, size.y, screen.display_size.y)};
}

// Works on the current window, so it must be called from within the dialog's body.
void DialogWindowFrame::request_inner_size(ImVec2 inner_size) { resize_window_about_centre(dialog_outer_size(inner_size)); }

float title_bar_width() {
    const ImGuiWindow* w = ImGui::GetCurrentWindow();
    const ImGuiStyle& style = ImGui::GetStyle();
    // The name carries the "###" id part; the rendered text ends before it, so only the visible
    // title is measured.
    const char* end = ImGui::FindRenderedTextEnd(w->Name);
    const float title = ImGui::CalcTextSize(w->Name, end, true).x;
    // Padding on both sides, the close button with its own padding and the gap before it.
    return title + style.FramePadding.x * 3.0f + ImGui::GetFontSize() + style.ItemInnerSpacing.x +
           style.WindowBorderSize * 2.0f;
}

void resize_window_about_centre(ImVec2 outer_size) {
    outer_size.x = std::max(outer_size.x, std::ceil(title_bar_width()));
    const ImVec2 old_size = ImGui::GetWindowSize();
    const ImVec2 pos = ImGui::GetWindowPos();
    ImGui::SetWindowSize(outer_size);
    // Half of the growth goes to each side: from 400 to 500 wide at x = 200, the window moves to
    // 150. Near the left or top edge the position stops at 0 and the centre shifts instead.
    ImGui::SetWindowPos({std::max(0.0f, pos.x - (outer_size.x - old_size.x) * 0.5f),
                         std::max(0.0f, pos.y - (outer_size.y - old_size.y) * 0.5f)});
}

bool DialogPlacements::update(uint64_t id, ImVec2 position, ImVec2 outer_size) {
    // Entries outlive the dialog's closing, so a reopened dialog with the same geometry returns
    // false here; show_dialog_window relies on take_closed for that case.
    auto [it, inserted] = applied_.try_emplace(id, Applied{position, outer_size});
    if (inserted) return true;
    Applied& a = it->second;
    const bool changed = a.position.x != position.x || a.position.y != position.y ||
                         a.outer_size.x != outer_size.x || a.outer_size.y != outer_size.y;
    a = {position, outer_size};
    return changed;
}

bool DialogPlacements::settling(uint64_t id, const ImGuiWindow& window) {
    const Shown now{window.Size, window.ScrollbarY};
    const auto [it, inserted] = shown_.try_emplace(id, now);
    const bool changed = inserted || it->second.size.x != now.size.x || it->second.size.y != now.size.y ||
                         it->second.scrollbar != now.scrollbar;
    it->second = now;
    // A resize made by the body changes SizeFull first; Size follows at the window's next Begin,
    // so a difference means the new size is not on the screen yet.
    const bool resize_pending = window.SizeFull.x != window.Size.x || window.SizeFull.y != window.Size.y;
    return changed || resize_pending;
}

bool DialogPlacements::take_closed(uint64_t id) {
    const auto it = std::find(closed_.begin(), closed_.end(), id);
    if (it == closed_.end()) return false;
    // Uses up the mark, so the window is placed afresh once and can be moved by the user
    // afterwards.
    closed_.erase(it);
    return true;
}

ImVec2 dialog_outer_size(ImVec2 inner_size) {
    const ImGuiStyle& style = ImGui::GetStyle();
    // The title bar is one line of text plus the frame padding above and below: with font size 13
    // and padding 3, an inner height of 200 gives 219.
    return {inner_size.x, inner_size.y + ImGui::GetFontSize() + style.FramePadding.y * 2.0f};
}

std::string dialog_window_name(const DialogWindowSettings& settings) {
    // ImGui derives the window's ID from "###" onwards only. The id is padded to 16 hex digits, so
    // 0x2a ends in "dialog-000000000000002a".
    return fmt::format("{}###dialog-{:016x}", settings.title, settings.viewport_id);
}

bool show_dialog_window(const DialogWindowSettings& settings, const ScreenInfo& screen, DialogPlacements& placements,
                        const bool& open, const DialogViewport& body) {
    const ImVec2 size = dialog_outer_size(settings.inner_size);
    const ImVec2 pos = dialog_position(screen, size);
    // A window appearing takes both; afterwards only a change of the computed values moves or
    // resizes it, so the user's moves (and the body's size requests) stay. A dialog closed and
    // opened again in consecutive frames is the same GUI window throughout: it is treated as
    // appearing.
    const bool reopened = placements.take_closed(settings.viewport_id);
    // Called on its own line, not inside the condition below, so that the stored geometry is
    // refreshed on a reopening too.
    const bool changed = placements.update(settings.viewport_id, pos, size);
    const ImGuiCond cond = changed || reopened ? ImGuiCond_Always : ImGuiCond_Appearing;
    ImGui::SetNextWindowPos(pos, cond);
    ImGui::SetNextWindowSize(size, cond);
    if (reopened) ImGui::SetNextWindowFocus();

    const std::string name = dialog_window_name(settings);
    bool keep = true;
    constexpr ImGuiWindowFlags kFlags =
        ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings;
    bool settling = false;
    if (ImGui::Begin(name.c_str(), &keep, kFlags)) {
        if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows)) placements.set_last_focused(name);
        // Begin clears `keep` when the close button is used. That only reaches the body as a
        // request; the window goes on being declared until the host stops.
        DialogWindowFrame frame(!keep);
        body(frame);
        // Taken after the body, so that a resize the body has just asked for is noticed in this
        // frame.
        settling = placements.settling(settings.viewport_id, *ImGui::GetCurrentWindow());
    }
    // Begin needs its End even when it returned false and the body was skipped.
    ImGui::End();
    // `open` is a reference to the caller's flag, so this reads what the body left in it.
    if (!open) placements.mark_closed(settings.viewport_id);
    return settling && open;
}

float text_height(std::string_view text, float font_size, float wrap_width) {
    const ImFont* font = ImGui::GetFont();
    // The end pointer is passed, so `text` needs no terminating zero; with no maximum width, only
    // wrapping and line breaks in the text add lines.
    const ImVec2 size = font->CalcTextSizeA(font_size, FLT_MAX, wrap_width, text.data(), text.data() + text.size());
    return size.y;
}

void notice_viewport(const std::function<void(bool& open)>& content, bool& open, const DialogWindowFrame& frame) {
    content(open);
    const bool escape = viewport_key_pressed(ImGuiKey_Escape);
    const bool enter = viewport_key_pressed(ImGuiKey_Enter);
    // The flag is only ever cleared here, so a close made by the content itself stands.
    if (escape || enter || frame.close_requested()) open = false;
}

void block_main_window(const DialogPlacements& placements) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    ImGui::SetNextWindowBgAlpha(0.0f);
    // NoBringToFrontOnFocus matters most: without it a click on the layer would raise it above the
    // dialogs.
    constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                        ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin(kBlockerName, nullptr, kFlags);
    ImGui::PopStyleVar();
    // Over everything the main window shows (a toolbar may have come to the front since the
    // layer was last up); the dialogs appearing after it come in front of it.
    if (ImGui::IsWindowAppearing()) ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    // A click here focused this layer; hand the keyboard back to the dialog.
    if (ImGui::IsWindowFocused() && placements.last_focused()) ImGui::SetWindowFocus(placements.last_focused()->c_str());
    ImGui::End();
}

}  // namespace app
