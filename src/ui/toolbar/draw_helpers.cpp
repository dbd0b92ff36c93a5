#include "ui/toolbar/draw_helpers.hpp"

#include <imgui_internal.h>

#include "i18n/messages.hpp"

namespace ui::toolbar {

std::string text(std::string_view id, const i18n::MessageArgs& args) {
    return i18n::messages::tr_display(id, args);
}

ScopedFontSize::ScopedFontSize(float points) : font_(ImGui::GetFont()), saved_scale_(font_->Scale) {
    // PushFont takes the size from the font's scale at the time of the push; the scale is put
    // back before the pop so that the restored size is the old one.
    font_->Scale = points / font_->FontSize;
    ImGui::PushFont(font_);
}

ScopedFontSize::~ScopedFontSize() {
    font_->Scale = saved_scale_;
    ImGui::PopFont();
}

ImU32 faded(ImU32 c) {
    ImVec4 v = ImGui::ColorConvertU32ToFloat4(c);
    return ImGui::GetColorU32(v);  // multiplies by the style's current alpha
}

bool scope_disabled() { return (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) != 0; }

void hover_text(std::string_view t) {
    if (t.empty() || !ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) return;
    // A disabled scope fades everything drawn in it; its hover text is read at full opacity.
    const bool disabled = scope_disabled();
    if (disabled) ImGui::PushStyleVar(ImGuiStyleVar_Alpha, GImGui->DisabledAlphaBackup);
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(t.data(), t.data() + t.size());
    ImGui::EndTooltip();
    if (disabled) ImGui::PopStyleVar();
}

}  // namespace ui::toolbar
