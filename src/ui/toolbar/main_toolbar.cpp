/*
 * Runs the toolbar for one frame, from the panel window down to the requests its buttons raise.
 * The panel calls the row, which draws the groups, then the lock, and last plans the window's
 * width from the measured results. Frame values are gathered before any group is drawn, and the
 * groups mostly record clicks in a fresh ToolbarActions that is executed once the row is complete.
 * The icon side, the read-only hint and the popup memory live in the shared ToolbarContext, so
 * they must be set before the first button.
 */
#include "ui/toolbar/main_toolbar.hpp"

#include <algorithm>

#include <imgui_internal.h>

#include "ui/toolbar/actions.hpp"
#include "ui/toolbar/draw_helpers.hpp"
#include "ui/toolbar/groups.hpp"
#include "ui/toolbar/icon_button.hpp"
#include "ui/toolbar/icon_names.hpp"
#include "ui/toolbar/layout.hpp"
#include "ui/toolbar/window_width.hpp"

namespace ui::toolbar {

namespace {

// Everything the parts of the row are lent in one frame.
struct FrameValues {
    bool toolbar_enabled = false;
    // The toolbar is usable and nothing is being recorded; the edit group receives toolbar_enabled
    // as well.
    bool groups_enabled = false;
    bool undo_available = false;
    bool redo_available = false;
    bool case_open = false;
    bool recording = false;
    bool encoder_available = false;
    bool read_only = false;
    bool offset_flash_on = false;
    // One level serves all groups of the frame, so their folding agrees with the widths it was
    // computed from.
    unsigned fold_level = 0;
};

// Returns true when a part asks for the next frame without input.
bool toolbar_groups(ToolbarHost& host, const FrameValues& v, ToolbarActions& actions) {
    ToolbarState& st = host.toolbar();
    ToolbarContext& ctx = st.context;
    // The horizontal spacing of 2 is the one button_pitch counts on; another value here would make
    // the fold limits wrong. It is popped after the last group, so the caller sees the normal
    // spacing again.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2.0f, ImGui::GetStyle().ItemSpacing.y));
    // The popup memory holds only the toolbar's five group popups.
    if (!(v.toolbar_enabled && !v.recording)) ctx.popups.open = 0;

    toolbar_popup_group(ctx, actions, v.groups_enabled, v.fold_level);

    CaseGroupInputs ci;
    ci.groups_enabled = v.groups_enabled;
    ci.case_open = v.case_open;
    ci.fold_level = v.fold_level;
    ci.read_only = v.read_only;
    ci.encoder_available = v.encoder_available;
    ci.sync = host.sync_counts();
    ci.now_ms = host.failure_clock_ms();
    ci.time = ImGui::GetTime();
    const bool animating = toolbar_case_group(ctx, actions, ci);

    toolbar_edit_group(ctx, actions, v.groups_enabled, v.toolbar_enabled, v.undo_available, v.redo_available,
                       v.fold_level);
    toolbar_about_button(ctx, v.groups_enabled, actions.about);
    // Edits the drawing directly instead of raising a request.
    toolbar_offset_group(ctx, v.groups_enabled, host.canvas().drawing_state, v.offset_flash_on);
    ImGui::PopStyleVar();
    return animating;
}

}  // namespace

ToolbarWidths main_toolbar(ToolbarHost& host) {
    interaction::CanvasState& canvas = host.canvas();
    ToolbarState& st = host.toolbar();
    ToolbarContext& ctx = st.context;
    const DisplayInfo display = host.display();
    // Must come first: the preload, the pitch and every button depend on this size or on the
    // context it belongs to.
    ctx.icon_side = icon_size(display.monitor_size, display.pixels_per_point);
    if (!st.icons_loaded) {
        preload_icons(ctx);
        st.icons_loaded = true;
    }

    FrameValues v;
    v.read_only = canvas.canvas_locked;
    v.toolbar_enabled = toolbar_enabled(canvas.active_tool, host.dialog_open(), v.read_only);
    v.recording = host.recording();
    v.groups_enabled = v.toolbar_enabled && !v.recording;
    v.undo_available = canvas.can_undo();
    v.redo_available = canvas.can_redo();
    v.case_open = host.open_case().has_value();
    v.encoder_available = host.encoder_available();

    const OffsetFlash flash = offset_flash(canvas.offset_flash_started, ImGui::GetTime());
    // Clearing the start time ends the flash; until then each frame asks for the next one.
    if (flash.finished) canvas.offset_flash_started.reset();
    if (flash.repaint) host.request_repaint();
    v.offset_flash_on = flash.on;

    // Set anew in each frame before the groups are drawn, because disabled buttons read it for
    // their hover text.
    if (v.read_only) {
        ctx.read_only_hint = text("read-only-toolbar-hint");
    } else {
        ctx.read_only_hint.reset();
    }

    const float pitch = button_pitch(ctx.icon_side, ImGui::GetStyle().FramePadding.x);
    // Measured before any button moves the cursor, so the available width and left edge are those
    // of the whole row.
    const FoldLayout fold = fold_layout(ImGui::GetContentRegionAvail().x, pitch, v.encoder_available,
                                        ImGui::GetCursorScreenPos().x);
    v.fold_level = fold.fold_level;

    ToolbarActions actions;
    if (toolbar_groups(host, v, actions)) host.request_repaint();
    // Runs after the groups' layout, so what a request changes does not alter buttons already
    // drawn. The lock, drawn later, sees the result.
    execute_actions(host, actions);
    return {fold.narrowest, fold.full};
}

void toolbar_row(ToolbarHost& host) {
    ToolbarState& st = host.toolbar();
    // Taken before main_toolbar moves the cursor, for the width planning below.
    const float left = ImGui::GetCursorScreenPos().x;
    const ToolbarWidths widths = main_toolbar(host);

    // The lock stands at the right end of the panel.
    const float lock_w = st.context.icon_side + 2.0f * ImGui::GetStyle().FramePadding.x;
    const float right = ImGui::GetWindowContentRegionMax().x + ImGui::GetWindowPos().x;
    // On a window too narrow for the row, the lock follows the last group instead of covering it.
    const float x = std::max(right - lock_w, ImGui::GetCursorScreenPos().x);
    ImGui::SetCursorScreenPos(ImVec2(x, ImGui::GetCursorScreenPos().y));
    const float extra = lock_toggle(st.context, host.canvas());

    const DisplayInfo display = host.display();
    WindowWidthInputs in;
    in.narrowest = widths.narrowest;
    in.full = widths.full;
    // Read outside the groups' style push, so this is the normal spacing and not their 2.
    in.item_spacing = ImGui::GetStyle().ItemSpacing.x;
    in.extra = extra;
    in.left = left;
    in.min_width_sent = st.min_width_sent;
    in.fit_once = st.fit_toolbar_once;
    // Without a monitor size the work area stays unset for the planner.
    if (display.monitor_size) in.work_area = display.work_area;
    in.content_size = {ImGui::GetIO().DisplaySize.x, ImGui::GetIO().DisplaySize.y};
    const WindowWidthCommands cmd = plan_window_width(in);
    if (cmd.min_width) {
        host.set_min_inner_size(*cmd.min_width, kMinWindowHeight);
        // Remembered and passed to the planner in the next frame, so that it can compare the
        // wanted minimum with the one already sent.
        st.min_width_sent = *cmd.min_width;
    }
    if (cmd.fit_consumed) st.fit_toolbar_once = false;
    if (cmd.inner_size) host.set_inner_size(cmd.inner_size->x, cmd.inner_size->y);
    if (cmd.outer_position) host.set_outer_position(cmd.outer_position->x, cmd.outer_position->y);
}

void toolbar_panel(ToolbarHost& host) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->WorkPos);
    // Equal minimum and maximum widths pin the panel to the viewport, while the height follows the
    // content from 20 upwards.
    ImGui::SetNextWindowSizeConstraints(ImVec2(vp->WorkSize.x, 20.0f), ImVec2(vp->WorkSize.x, FLT_MAX));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNav;
    ImGui::Begin("##main_toolbar", nullptr, flags);
    // Begin has already taken the rounding and border, so they are popped here and do not reach
    // windows opened from the row.
    ImGui::PopStyleVar(2);
    toolbar_row(host);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // The panel's separator line along its lower edge.
    const float bottom = window->Pos.y + window->Size.y;
    window->DrawList->AddLine({window->Pos.x, bottom - 0.5f}, {window->Pos.x + window->Size.x, bottom - 0.5f},
                              ImGui::GetColorU32(ImGuiCol_Separator));
    // Stored before End, while the panel is still the current window.
    host.toolbar().panel_bottom = bottom;
    ImGui::End();
}

}  // namespace ui::toolbar
