/*
 * Shows one announcement as a single row in a top_bar panel, picking the copy for the language
 * first because without one no panel is opened, and writes action only when a button is clicked.
 */
#include "ui/updates/announcement_bar.hpp"

#include "announcements/cta.hpp"
#include "announcements/targeting.hpp"
#include "i18n/messages.hpp"
#include "imgui.h"
#include "ui/top_bar.hpp"
#include "util/utf8.hpp"

namespace ui::announcement_bar {

std::string bar_body(std::string_view body) {
    // Counts characters, not bytes, and converts the cut to a byte offset so that a multi-byte
    // character is not split; 120 characters pass unchanged, 121 become the first 120 and an
    // ellipsis.
    if (util::utf8::char_count(body) <= 120) return std::string(body);
    return std::string(body.substr(0, util::utf8::char_to_byte(body, 120))) + "\u2026";
}

float show(float top, const announcements::Announcement& a, std::string_view language,
           std::optional<AnnouncementAction>& action) {
    const auto copy = announcements::pick_copy(a.i18n, language);
    // Returning top unchanged means a bar placed at the returned edge leaves no gap.
    if (!copy) return top;
    return top_bar("announcement", top, IM_COL32(30, 58, 95, 255), [&] {
        ImGui::AlignTextToFramePadding();
        ImGui::TextColored({1.0f, 1.0f, 1.0f, 1.0f}, "%s", copy->title.c_str());
        if (!copy->body.empty()) {
            ImGui::SameLine();
            ImGui::TextColored({208 / 255.0f, 208 / 255.0f, 208 / 255.0f, 1.0f}, "%s", bar_body(copy->body).c_str());
        }
        const ImGuiStyle& style = ImGui::GetStyle();
        const std::string cta = a.cta ? announcements::pick_cta_label(a.cta, language)
                                            .value_or(i18n::messages::tr_display("announcement-cta-default"))
                                      : std::string();
        // Must match the buttons drawn below: with labels of 60 and 10, frame padding 4 and item
        // spacing 8 it is 68 + 26 = 94.
        float width = 0.0f;
        if (a.cta) width += ImGui::CalcTextSize(cta.c_str()).x + 2 * style.FramePadding.x;
        if (a.dismissible) width += ImGui::CalcTextSize("\u2715").x + 2 * style.FramePadding.x + style.ItemSpacing.x;
        ImGui::SameLine(std::max(ImGui::GetWindowContentRegionMax().x - width, ImGui::GetCursorPosX()));
        if (a.cta) {
            if (ImGui::Button(cta.c_str())) action = AnnouncementAction::CallToAction;
            ImGui::SameLine();
        }
        if (a.dismissible && ImGui::Button("\u2715")) action = AnnouncementAction::Close;
    });
}

}  // namespace ui::announcement_bar
