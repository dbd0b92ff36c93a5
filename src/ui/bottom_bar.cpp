#include "ui/bottom_bar.hpp"

#include <algorithm>
#include <cfloat>
#include <string>

#include <imgui_internal.h>

#include "i18n/isolation_marks.hpp"
#include "i18n/messages.hpp"
#include "ui/widgets/dialog_layout.hpp"

namespace ui {
namespace {

using i18n::messages::tr;

const ImVec2 kFitButtonSize{26, 18};
constexpr float kStroke = 1.4f;
constexpr float kNoticeTextSize = 12.0f;
constexpr float kNoticeLabelGap = 6.0f;  // between a label and the notice moved below it

bool fit_button(bool enabled) {
    ImGui::BeginDisabled(!enabled);
    const bool clicked = ImGui::InvisibleButton("##backdrop_fit", kFitButtonSize);
    ImGui::EndDisabled();
    const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    if (enabled && hovered) draw->AddRectFilled(min, max, ImGui::GetColorU32(ImGuiCol_ButtonHovered), 3.0f);
    const ImU32 colour = ImGui::GetColorU32(enabled ? ImGuiCol_Text : ImGuiCol_TextDisabled);
    draw_fit_pictogram(draw, min, max, colour);
    if (hovered) {
        const std::string tip = tr(enabled ? "backdrop-fit-window-tooltip" : "backdrop-fit-window-exact");
        ImGui::SetTooltip("%s", tip.c_str());
    }
    return enabled && clicked;
}

// The top of the notice's box of `size`, centred on `centre`: 12 points below the area's top,
// or just below the labels a box there would cover, so that they stay readable.
float notice_top(const NoticeArea& area, float centre, ImVec2 size) {
    const float left = centre - size.x * 0.5f, right = centre + size.x * 0.5f;
    float top = area.top + 12.0f;
    // Each move takes the box below one more label, so this ends.
    for (bool moved = true; moved;) {
        moved = false;
        for (const interaction::RectF& label : area.labels) {
            const bool covers = label.min.x < right && label.max.x > left && label.min.y < top + size.y &&
                                label.max.y > top;
            if (covers) {
                top = label.max.y + kNoticeLabelGap;
                moved = true;
            }
        }
    }
    return top;
}

}  // namespace

void draw_fit_pictogram(ImDrawList* draw, ImVec2 min, ImVec2 max, ImU32 colour) {
    const ImVec2 a{min.x + 4, min.y + 3}, b{max.x - 4, max.y - 3};
    const float w = b.x - a.x, h = b.y - a.y;
    draw->AddRect(a, b, colour, 2.0f, 0, kStroke);
    const float title = a.y + h * 0.30f;
    draw->AddLine({a.x, title}, {b.x, title}, colour, kStroke);
    const float y = a.y + h * 0.68f;
    const ImVec2 left{a.x + w * 0.22f, y}, right{a.x + w * 0.78f, y};
    draw->AddLine(left, right, colour, kStroke);
    draw->AddLine(left, {left.x + 2.5f, y - 2.5f}, colour, kStroke);
    draw->AddLine(left, {left.x + 2.5f, y + 2.5f}, colour, kStroke);
    draw->AddLine(right, {right.x - 2.5f, y - 2.5f}, colour, kStroke);
    draw->AddLine(right, {right.x - 2.5f, y + 2.5f}, colour, kStroke);
}

BottomBarClicks bottom_bar(const BottomBarView& view) {
    BottomBarClicks clicks;
    // A status filled in from a message keeps the marks that isolate its arguments; the font
    // has no glyphs for them.
    const std::string hint = i18n::strip_isolation_marks(view.status_hint);
    ImGui::TextUnformatted(hint.data(), hint.data() + hint.size());
    if (!view.image_backdrop && !view.video_backdrop) return clicks;
    ImGui::SameLine();
    ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
    if (view.image_backdrop) {
        ImGui::SameLine();
        ImGui::TextUnformatted(tr("backdrop-status-notice").c_str());
        if (!view.canvas_locked) {
            ImGui::SameLine();
            clicks.close_image = ImGui::SmallButton(tr("backdrop-status-close").c_str());
        }
    }
    ImGui::SameLine();
    clicks.fit = fit_button(view.fit_enabled);
    return clicks;
}

void backdrop_offline_notice(const NoticeArea& area) {
    const std::string text = "\xe2\x98\x81 " + tr("backdrop-offline-unavailable");
    // One line where the area is wide enough, else wrapped to its width: the box grows to the
    // text, so the whole of it shows in every language.
    const ImVec2 padding = ImGui::GetStyle().WindowPadding;
    const float room = std::max(area.right - area.left - 2.0f * padding.x, 1.0f);
    const ImFont* font = ImGui::GetFont();
    const bool wrap = font->CalcTextSizeA(kNoticeTextSize, FLT_MAX, 0.0f, text.c_str()).x > room;
    const ImVec2 text_size = font->CalcTextSizeA(kNoticeTextSize, FLT_MAX, wrap ? room : 0.0f, text.c_str());
    const ImVec2 box{text_size.x + 2.0f * padding.x, text_size.y + 2.0f * padding.y};
    const float centre = (area.left + area.right) * 0.5f;

    ImGui::SetNextWindowPos({centre, notice_top(area, centre, box)}, ImGuiCond_Always, {0.5f, 0.0f});
    ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(28, 28, 28, 220));
    constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                        ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                        ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav |
                                        ImGuiWindowFlags_NoInputs;
    if (ImGui::Begin("##backdrop_offline_note", nullptr, kFlags)) {
        // Scaled from the font's own size and set back afterwards: the window keeps its scale
        // from one frame to the next, and the box is fitted to what the frame before laid out.
        ImGui::SetWindowFontScale(font_scale_for(kNoticeTextSize));
        if (wrap) ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + room);
        ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(210, 210, 210, 255));
        ImGui::TextUnformatted(text.c_str());
        ImGui::PopStyleColor();
        if (wrap) ImGui::PopTextWrapPos();
        ImGui::SetWindowFontScale(1.0f);
    }
    ImGui::End();
    ImGui::PopStyleColor();
}

}  // namespace ui
