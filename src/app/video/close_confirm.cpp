/*
 * Draws the close question as wrapped text above a row of two buttons and passes the click of the
 * current frame back up, with None meaning that the question stays unanswered.
 */
#include "app/video/close_confirm.hpp"

#include <string>

#include <imgui.h>

#include "i18n/messages.hpp"

namespace app {

namespace {

constexpr float kContentWidth = 400.0f;

}  // namespace

VideoCloseChoice video_close_confirm_body() {
    ImGui::Dummy({kContentWidth, 6.0f});
    const std::string body = i18n::messages::tr_display("video-close-confirm-body");
    // The wrap position is measured from the window's left edge, not from the cursor, hence the
    // sum.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kContentWidth);
    ImGui::TextUnformatted(body.c_str());
    ImGui::PopTextWrapPos();
    ImGui::Dummy({0.0f, 14.0f});
    // Held until the bottom spacing is drawn, so a click does not change the layout.
    const VideoCloseChoice choice = video_close_confirm_buttons();
    ImGui::Dummy({0.0f, 4.0f});
    return choice;
}

VideoCloseChoice video_close_confirm_buttons() {
    VideoCloseChoice choice = VideoCloseChoice::None;
    if (ImGui::Button(i18n::messages::tr_display("video-add-to-case").c_str())) choice = VideoCloseChoice::AddToCase;
    ImGui::SameLine();
    if (ImGui::Button(i18n::messages::tr_display("video-close-confirm-discard").c_str())) {
        choice = VideoCloseChoice::Discard;
    }
    return choice;
}

}  // namespace app
