// The case group: capture the screen, save to the diagnostic (with the cloud status), the case
// menu, record and settings.

#include <string>

#include <imgui_internal.h>

#include "settings/store.hpp"
#include "ui/about_dialog.hpp"
#include "ui/toolbar/cloud_status.hpp"
#include "ui/toolbar/draw_helpers.hpp"
#include "ui/toolbar/group_button.hpp"
#include "ui/toolbar/groups.hpp"
#include "ui/toolbar/layout.hpp"

namespace ui::toolbar {

namespace {

constexpr float kSeparatorSpacing = 6.0f;
constexpr float kFoldButtonWidth = 24.0f;

// A vertical line in a space 6 points wide, as tall as the buttons.
void separator(const ToolbarContext& ctx) {
    const float h = button_height(ctx);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(kSeparatorSpacing, h));
    const float x = IM_FLOOR(p.x + kSeparatorSpacing * 0.5f) + 0.5f;
    ImGui::GetWindowDrawList()->AddLine({x, p.y}, {x, p.y + h}, ImGui::GetColorU32(ImGuiCol_Separator));
    ImGui::SameLine();
}

// The "▾" button that opens the folded case menu; the glyph is drawn as a small triangle of the
// size of an 11-point "▾", since the GUI's fonts need not carry it.
ButtonResponse fold_button(const ToolbarContext& ctx, std::string_view tooltip) {
    const bool clicked = ImGui::Button("##case_menu_fold", ImVec2(kFoldButtonWidth, button_height(ctx)));
    ButtonResponse r;
    r.clicked = clicked;
    r.min = ImGui::GetItemRectMin();
    r.max = ImGui::GetItemRectMax();
    const ImVec2 c{(r.min.x + r.max.x) * 0.5f, (r.min.y + r.max.y) * 0.5f};
    const float half_w = 11.0f * 0.3f;
    const float half_h = 11.0f * 0.2f;
    ImGui::GetWindowDrawList()->AddTriangleFilled({c.x - half_w, c.y - half_h}, {c.x + half_w, c.y - half_h},
                                                  {c.x, c.y + half_h}, ImGui::GetColorU32(ImGuiCol_Text));
    if (!scope_disabled()) hover_text(tooltip);
    ImGui::SameLine();
    return r;
}

// The folded case menu's popup: an id of its own, distinct from the group popups.
ImGuiID case_menu_popup_id() { return popup_id("case-menu"); }

}  // namespace

std::optional<std::string> storage_usage_text() {
    const auto [used, quota] = settings::read([](const settings::Settings& s) {
        return std::pair{s.storage_used_bytes, s.storage_quota_bytes};
    });
    return about_dialog::usage_text(used, quota);
}

void toolbar_case_menu(ToolbarContext& ctx, ToolbarActions& a, bool case_open, bool read_only) {
    if (icon_button(ctx, "cloud-open.svg", text("case-open")).clicked) a.open_case = true;
    // Without a diagnostic the two buttons say why they are faded; while read-only the read-only
    // hint says it instead.
    const bool explain = !case_open && !read_only;
    const std::string needs_case = text("case-needs-case-hint");
    const std::string view_hint = explain ? text("case-view-diagnostics") + ": " + needs_case : std::string();
    const std::string new_hint = explain ? text("case-new") + ": " + needs_case : std::string();
    if (icon_button_enabled(ctx, "vehicle.svg", text("case-view-diagnostics"), case_open, view_hint).clicked) {
        a.view_diagnostics = true;
    }
    if (icon_button_enabled(ctx, "cloud-new.svg", text("case-new-tooltip"), case_open, new_hint).clicked) {
        a.new_case = true;
    }
}

bool toolbar_case_group(ToolbarContext& ctx, ToolbarActions& a, const CaseGroupInputs& in) {
    ImGui::BeginDisabled(!in.groups_enabled);
    if (icon_button(ctx, "camera.svg", text("save-screen")).clicked) a.save_screen = true;
    separator(ctx);

    const CloudStatus status = cloud_status(in.sync, in.now_ms);
    const std::string tooltip = save_case_tooltip(in.case_open, storage_usage_text(), status);
    const ButtonResponse save = icon_button(ctx, "cloud.svg", tooltip);
    if (save.clicked) a.save_case = true;
    paint_cloud_overlay(cloud_overlay({{save.min.x, save.min.y}, {save.max.x, save.max.y}}, status, in.time));

    if (!case_menu_folded(in.fold_level)) {
        toolbar_case_menu(ctx, a, in.case_open, in.read_only);
    } else {
        const ButtonResponse fold = fold_button(ctx, text("toolbar-group-case"));
        const ImGuiID id = case_menu_popup_id();
        if (fold.clicked) toggle_popup(ctx.popups, id);
        show_group_popup(ctx, id, fold.min, fold.max, PopupClosing::AnyClick,
                         [&] { toolbar_case_menu(ctx, a, in.case_open, in.read_only); });
    }
    separator(ctx);
    if (in.encoder_available && icon_button(ctx, "record.svg", text("record-start")).clicked) a.record = true;
    if (icon_button(ctx, "settings.svg", text("settings")).clicked) a.open_settings = true;
    ImGui::EndDisabled();
    return status.busy;
}

}  // namespace ui::toolbar
