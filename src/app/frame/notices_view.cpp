/*
 * Draws the list of notices as one window at the bottom centre of the viewport, rebuilt on each
 * call. A click on a notice's close button erases it from the caller's list.
 */
#include "app/frame/notices_view.hpp"

#include <imgui.h>

#include <string>

#include "i18n/messages.hpp"

namespace app {

namespace {

constexpr float kMargin = 12.0f;
constexpr float kMaxWidth = 560.0f;
const ImVec4 kNoticeText{1.0f, 0.78f, 0.35f, 1.0f};

}  // namespace

void show_persistent_notices(NoticeState& notices, interaction::PointF viewport) {
    if (notices.persistent.empty()) return;
    // A viewport 400 wide gives 376, one 1000 wide gives 560; below 144 the floor of 120 wins over
    // the margins.
    const float width = std::max(120.0f, std::min(kMaxWidth, viewport.x - 2.0f * kMargin));
    // The pivot (0.5, 1) pins the bottom edge, so the window grows upwards as notices are added.
    ImGui::SetNextWindowPos(ImVec2(viewport.x * 0.5f, viewport.y - kMargin), ImGuiCond_Always, ImVec2(0.5f, 1.0f));
    ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0.0f), ImVec2(width, viewport.y * 0.5f));
    constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                        ImGuiWindowFlags_NoNav;
    if (ImGui::Begin("##persistent-notices", nullptr, kFlags)) {
        for (size_t i = 0; i < notices.persistent.size();) {
            const PersistentNotice& n = notices.persistent[i];
            // The close buttons share one label, so the index keeps their ImGui ids apart.
            ImGui::PushID(static_cast<int>(i));
            const std::string text =
                i18n::messages::tr_display(n.message_id, {{"error", n.error}});
            ImGui::PushStyleColor(ImGuiCol_Text, kNoticeText);
            ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width - 2.0f * ImGui::GetStyle().WindowPadding.x);
            ImGui::TextUnformatted(text.c_str());
            ImGui::PopTextWrapPos();
            ImGui::PopStyleColor();
            bool closed = false;
            if (n.closable) closed = ImGui::SmallButton(i18n::messages::tr("close").c_str());
            ImGui::PopID();
            if (closed) {
                // Erasing moves the next notice into slot i, so i stays; the reference n must not
                // be used after this.
                notices.persistent.erase(notices.persistent.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
    }
    ImGui::End();
}

}  // namespace app
