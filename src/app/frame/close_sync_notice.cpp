/*
 * Draws the warning and its two buttons afresh in each call and reports a press through the return
 * value, None otherwise.
 */
#include "app/frame/close_sync_notice.hpp"

#include <imgui.h>

#include <string>

#include "i18n/messages.hpp"

namespace app {

namespace {

constexpr float kWrapWidth = 420.0f;

std::string text(std::string_view id) { return i18n::messages::tr_display(id); }

// ImGui adds its item spacing after the dummy, so that is subtracted: 14 points with a spacing of
// 4 needs a dummy 10 high.
void space(float points) { ImGui::Dummy({0.0f, std::max(0.0f, points - ImGui::GetStyle().ItemSpacing.y)}); }

}  // namespace

CloseSyncChoice close_sync_notice() {
    CloseSyncChoice choice = CloseSyncChoice::None;
    space(6);
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kWrapWidth);
    ImGui::TextUnformatted(text("close-sync-warning").c_str());
    ImGui::PopTextWrapPos();
    space(14);
    if (ImGui::Button(text("close-sync-wait").c_str())) choice = CloseSyncChoice::Wait;
    ImGui::SameLine();
    if (ImGui::Button(text("close-sync-quit").c_str())) choice = CloseSyncChoice::Quit;
    return choice;
}

}  // namespace app
