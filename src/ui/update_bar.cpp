/*
 * Draws the update strip by passing top_bar a callback that writes the title and then one of three
 * contents. A failure is tested first, then a running job's progress, and only without either does
 * the offer with its buttons appear. The helpers return an optional answer that is copied out only
 * when a click produced one, so in a frame without a click the caller's value stays as it was.
 */
#include "ui/update_bar.hpp"

#include <algorithm>

#include "cases/text_trim.hpp"
#include "i18n/messages.hpp"
#include "imgui.h"
#include "settings/format_size.hpp"
#include "ui/dialog_layout.hpp"
#include "ui/top_bar.hpp"
#include "ui/update_notes.hpp"

namespace ui::update_view {
namespace {

constexpr ImU32 kFill = IM_COL32(27, 77, 46, 255);
constexpr ImU32 kFailFill = IM_COL32(90, 64, 18, 255);
const ImVec4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};
const ImVec4 kLinkGrey{208 / 255.0f, 208 / 255.0f, 208 / 255.0f, 1.0f};
const ImVec4 kRowText{224 / 255.0f, 224 / 255.0f, 224 / 255.0f, 1.0f};
const ImVec4 kFailText{236 / 255.0f, 236 / 255.0f, 236 / 255.0f, 1.0f};
const ImVec4 kFailLink{174 / 255.0f, 221 / 255.0f, 1.0f, 1.0f};

void title(const updater::Manifest& m) {
    i18n::MessageArgs args;
    args.set("version", m.version);
    ImGui::TextColored(kWhite, "%s", i18n::messages::tr("update-available-title", args).c_str());
}

// The underline is only a draw-list line and adds no item, so the hover and click tests after it
// still refer to the text.
bool link(const std::string& text, ImVec4 colour) {
    ImGui::TextColored(colour, "%s", text.c_str());
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    ImGui::GetWindowDrawList()->AddLine({a.x, b.y}, b, ImGui::GetColorU32(colour));
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    return ImGui::IsItemClicked();
}

// The right end of the current row.
void right_aligned(float width) {
    // Both values are window-local x: a content edge at 800 and a width of 150 put the next item
    // at 650. In a narrow window the cursor's x is the lower bound.
    const float x = ImGui::GetWindowContentRegionMax().x - width;
    ImGui::SameLine(std::max(x, ImGui::GetCursorPosX()));
}

std::optional<UpdatePromptAnswer> cancel_button() {
    const std::string label = i18n::messages::tr("cancel");
    // The width repeats what Button adds to its label, frame padding on both sides, so the button
    // ends at the content edge.
    right_aligned(ImGui::CalcTextSize(label.c_str()).x + 2 * ImGui::GetStyle().FramePadding.x);
    return ImGui::Button(label.c_str()) ? std::optional(UpdatePromptAnswer::Cancel) : std::nullopt;
}

std::optional<UpdatePromptAnswer> progress_row(const UpdateProgress& p) {
    ImGui::SameLine();
    // Installing is tested first and returns without a cancel button; the other states all end
    // with one.
    if (p.installing) {
        spinner(7.0f);
        ImGui::SameLine();
        ImGui::TextColored(kRowText, "%s", i18n::messages::tr("update-installing").c_str());
        return std::nullopt;
    }
    if (p.reconnecting) {
        spinner(7.0f);
        ImGui::SameLine();
        i18n::MessageArgs args;
        args.set("attempt", static_cast<int64_t>(p.reconnect_attempt));
        args.set("total", static_cast<int64_t>(p.reconnect_total));
        ImGui::TextColored(kRowText, "%s", i18n::messages::tr("update-reconnecting", args).c_str());
    } else if (p.total > 0) {
        // Clamped to a full bar when more bytes arrive than announced: 50 of 200 gives 0.25, 210
        // of 200 gives 1.
        const float fraction = std::min(static_cast<float>(p.downloaded) / static_cast<float>(p.total), 1.0f);
        const std::string text = util::format_size(p.downloaded) + " / " + util::format_size(p.total);
        ImGui::ProgressBar(fraction, {220.0f, 0.0f}, text.c_str());
    } else {
        // With no total there is no fraction, so the bytes received so far are shown beside a
        // spinner.
        spinner(7.0f);
        ImGui::SameLine();
        ImGui::TextColored(kRowText, "%s\u2026 %s", i18n::messages::tr("update-downloading").c_str(),
                           util::format_size(p.downloaded).c_str());
    }
    return cancel_button();
}

// The failure text shown as the localised message; its bracketed part links to the download
// page and the technical text is the tooltip.
std::optional<UpdatePromptAnswer> failure_message(const std::string& failure) {
    std::optional<UpdatePromptAnswer> out;
    const std::string body = i18n::messages::tr("update-failed-body");
    // In "Failed. [Download] it" open is 8 and close is 17: the link takes 8 characters from 9 and
    // the tail starts at 18. A ']' before the '[' is not matched, and without a full pair the
    // message is drawn as plain text.
    const size_t open = body.find('[');
    const size_t close = open == std::string::npos ? std::string::npos : body.find(']', open);
    // The group turns the pieces into one item, so the hover test after EndGroup covers the whole
    // message, link included.
    ImGui::BeginGroup();
    if (close != std::string::npos) {
        // No horizontal spacing between the pieces: the blanks around the link come from the
        // message itself.
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0.0f, ImGui::GetStyle().ItemSpacing.y});
        if (open > 0) {
            ImGui::TextColored(kFailText, "%s", body.substr(0, open).c_str());
            ImGui::SameLine();
        }
        if (link(body.substr(open + 1, close - open - 1), kFailLink)) out = UpdatePromptAnswer::OpenDownloadPage;
        if (close + 1 < body.size()) {
            ImGui::SameLine();
            ImGui::TextColored(kFailText, "%s", body.substr(close + 1).c_str());
        }
        ImGui::PopStyleVar();
    } else {
        ImGui::TextColored(kFailText, "%s", body.c_str());
    }
    ImGui::EndGroup();
    if (!cases::trim_white_space(failure).empty() && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", failure.c_str());
    return out;
}

}  // namespace

float update_bar(float top, const updater::AvailableUpdate& update, std::string_view locale,
                 const std::optional<UpdateProgress>& progress, const std::optional<std::string>& failure,
                 std::optional<UpdatePromptAnswer>& answer) {
    const updater::Manifest& m = update.manifest;
    return top_bar("app_update", top, failure ? kFailFill : kFill, [&] {
        title(m);
        if (failure) {
            const std::string later = i18n::messages::tr("update-later");
            right_aligned(ImGui::CalcTextSize(later.c_str()).x + 2 * ImGui::GetStyle().FramePadding.x);
            if (ImGui::Button(later.c_str())) answer = UpdatePromptAnswer::Dismiss;
            if (auto a = failure_message(*failure)) answer = a;
            return;
        }
        if (progress) {
            if (auto a = progress_row(*progress)) answer = a;
            return;
        }
        const auto notes = notes_text_for_locale(m.notes_i18n, locale);
        if (notes && !cases::trim_white_space(*notes).empty()) {
            ImGui::SameLine();
            if (link(i18n::messages::tr("update-details-link"), kLinkGrey)) answer = UpdatePromptAnswer::ShowDetails;
        }
        const std::string now = i18n::messages::tr("update-now"), later = i18n::messages::tr("update-later");
        const float pad = 2 * ImGui::GetStyle().FramePadding.x;
        // Labels of 70 and 40 with frame padding 4 and item spacing 8 need 70 + 40 + 16 + 8 = 134.
        right_aligned(ImGui::CalcTextSize(now.c_str()).x + ImGui::CalcTextSize(later.c_str()).x + 2 * pad +
                      ImGui::GetStyle().ItemSpacing.x);
        if (ImGui::Button(now.c_str())) answer = UpdatePromptAnswer::UpdateNow;
        ImGui::SameLine();
        if (ImGui::Button(later.c_str())) answer = UpdatePromptAnswer::Later;
    });
}

}  // namespace ui::update_view
