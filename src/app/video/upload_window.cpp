/*
 * Draws one frame of the question and reports the button clicked in that frame. The request's kind
 * picks the wording for a clip or a whole video, while the storage line comes from figures in the
 * settings and is left out when they give no answer. Nothing is remembered here between frames, so
 * the caller has to act on a choice in the frame that returns it.
 */
#include "app/video/upload_window.hpp"

#include <limits>

#include <imgui.h>

#include "i18n/messages.hpp"
#include "settings/format_size.hpp"
#include "settings/store.hpp"
#include "ui/about_dialog.hpp"

namespace app {

namespace {

constexpr float kContentWidth = 400.0f;
constexpr uint64_t kMiB = 1'048'576;

// The wrap position counts from the window's left edge, not from the cursor, so the cursor's x is
// added. The text is drawn unformatted, which keeps a percent sign in a translation literal.
void wrapped(const std::string& text) {
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kContentWidth);
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopTextWrapPos();
}

}  // namespace

std::optional<UploadUsage> upload_usage(std::optional<uint64_t> used, std::optional<uint64_t> quota,
                                        uint64_t estimate) {
    if (!used || !quota || *quota == 0) return std::nullopt;
    uint64_t after = 0;
    // Saturates at the largest value, since a wrapped sum would show a tiny size after the upload.
    if (__builtin_add_overflow(*used, estimate, &after)) after = std::numeric_limits<uint64_t>::max();
    return UploadUsage{ui::about_dialog::usage_text(used, quota).value_or(""), util::format_size(after)};
}

VideoUploadChoice video_upload_window(const VideoAddRequest& request, uint64_t estimate) {
    namespace m = i18n::messages;
    const bool clip = request.kind == VideoAddRequest::Kind::Clip;
    // As wide as the wrapped text, so a window that fits its content does not shrink below it.
    ImGui::Dummy({kContentWidth, 6.0f});
    i18n::MessageArgs size;
    // Whole MiB, rounded down: 157,810,688 bytes (150.5 MiB) show as 150.
    size.set("size", static_cast<int64_t>(estimate / kMiB));
    wrapped(m::tr_display(clip ? "video-upload-modal-size-clip" : "video-upload-modal-size", size));
    const auto [used, quota] = settings::read(
        [](const settings::Settings& s) { return std::pair{s.storage_used_bytes, s.storage_quota_bytes}; });
    if (auto usage = upload_usage(used, quota, estimate)) {
        ImGui::Dummy({0.0f, 2.0f});
        i18n::MessageArgs args;
        args.set("usage", usage->usage);
        args.set("after", usage->after);
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
        wrapped(m::tr_display("video-upload-modal-usage", args));
        ImGui::PopStyleColor();
    }
    ImGui::Dummy({0.0f, 8.0f});
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(230, 200, 120, 255));
    wrapped(m::tr_display(clip ? "video-upload-modal-hint-clip" : "video-upload-modal-hint"));
    ImGui::PopStyleColor();
    ImGui::Dummy({0.0f, 14.0f});
    const VideoUploadChoice choice = video_upload_buttons(request);
    ImGui::Dummy({0.0f, 4.0f});
    return choice;
}

VideoUploadChoice video_upload_buttons(const VideoAddRequest& request) {
    namespace m = i18n::messages;
    const bool clip = request.kind == VideoAddRequest::Kind::Clip;
    // Stays None in a frame without a click.
    VideoUploadChoice choice = VideoUploadChoice::None;
    if (ImGui::Button(m::tr_display(clip ? "video-send-clip" : "video-upload-modal-send-whole").c_str())) {
        choice = VideoUploadChoice::Send;
    }
    ImGui::SameLine();
    if (ImGui::Button(m::tr_display(clip ? "video-upload-modal-adjust" : "video-upload-modal-mark").c_str())) {
        choice = VideoUploadChoice::Mark;
    }
    ImGui::SameLine();
    if (ImGui::Button(m::tr_display("cancel").c_str())) choice = VideoUploadChoice::Cancel;
    return choice;
}

}  // namespace app
