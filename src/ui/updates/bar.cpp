/*
 * Puts the title and then one of three contents into a top_bar panel: the failure, else the
 * progress, else the offer with its two buttons. The callback captures by reference, which holds
 * because top_bar runs it before returning. A click overwrites answer, and a frame without one
 * leaves it as the caller passed it.
 */
#include "ui/updates/bar.hpp"

#include <algorithm>

#include "cases/text_trim.hpp"
#include "i18n/messages.hpp"
#include "imgui.h"
#include "ui/top_bar.hpp"
#include "ui/updates/notes.hpp"
#include "ui/updates/rows.hpp"

namespace ui::update_view {
namespace {

constexpr ImU32 kFill = IM_COL32(27, 77, 46, 255);
constexpr ImU32 kFailFill = IM_COL32(90, 64, 18, 255);
const ImVec4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};
const ImVec4 kLinkGrey{208 / 255.0f, 208 / 255.0f, 208 / 255.0f, 1.0f};

// The right end of the current row.
void right_aligned(float width) {
    // With the content edge at 900 and a width of 140 the next item starts at 760, but never left
    // of the cursor's x.
    const float x = ImGui::GetWindowContentRegionMax().x - width;
    ImGui::SameLine(std::max(x, ImGui::GetCursorPosX()));
}

}  // namespace

float update_bar(float top, const updater::AvailableUpdate& update, std::string_view locale,
                 const std::optional<UpdateProgress>& progress, const std::optional<std::string>& failure,
                 std::optional<UpdatePromptAnswer>& answer) {
    const updater::Manifest& m = update.manifest;
    return top_bar("app_update", top, failure ? kFailFill : kFill, [&] {
        // Lowers the title to the text baseline of the framed buttons on its row.
        ImGui::AlignTextToFramePadding();
        title_line(m, ImGui::GetFont()->FontSize, kWhite);
        // A failure hides any progress passed in with it, and the early return keeps the offer's
        // buttons away.
        if (failure) {
            const std::string later = i18n::messages::tr_display("update-later");
            right_aligned(ImGui::CalcTextSize(later.c_str()).x + 2 * ImGui::GetStyle().FramePadding.x);
            if (ImGui::Button(later.c_str())) answer = UpdatePromptAnswer::Dismiss;
            if (auto a = failure_message(*failure, true)) answer = a;
            return;
        }
        if (progress) {
            ImGui::SameLine();
            if (auto a = progress_row(*progress, true)) answer = a;
            return;
        }
        const auto notes = notes_text_for_locale(m.notes_i18n, locale);
        // Missing notes and notes of white space alone both leave out the details link.
        if (notes && !cases::trim_white_space(*notes).empty()) {
            ImGui::SameLine();
            if (link(i18n::messages::tr_display("update-details-link"), kLinkGrey)) answer = UpdatePromptAnswer::ShowDetails;
        }
        const std::string now = i18n::messages::tr_display("update-now"), later = i18n::messages::tr_display("update-later");
        // One button's padding on both sides; the row needs it twice, plus the spacing between the
        // buttons.
        const float pad = 2 * ImGui::GetStyle().FramePadding.x;
        right_aligned(ImGui::CalcTextSize(now.c_str()).x + ImGui::CalcTextSize(later.c_str()).x + 2 * pad +
                      ImGui::GetStyle().ItemSpacing.x);
        if (ImGui::Button(now.c_str())) answer = UpdatePromptAnswer::UpdateNow;
        ImGui::SameLine();
        if (ImGui::Button(later.c_str())) answer = UpdatePromptAnswer::Later;
    });
}

}  // namespace ui::update_view
