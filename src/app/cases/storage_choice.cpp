// The storage-choice modal: the first capture with no storage mode chosen asks where diagnostics
// are kept. A choice is saved and the capture that asked runs once the modal is gone (0.18 s
// and three frames later); Escape closes it and nothing is captured.

#include <imgui.h>

#include "app/app.hpp"
#include "i18n/messages.hpp"
#include "ui/widgets/modal_window.hpp"
#include "ui/widgets/viewport_keys.hpp"

namespace app {

namespace {

constexpr float kColumnWidth = 440.0f;

std::string text(std::string_view id) { return i18n::messages::tr_display(id); }

void muted(std::string_view id) {
    const bool light = ImGui::GetStyle().Colors[ImGuiCol_WindowBg].x > 0.5f;
    const ImVec4 c = light ? ImVec4{75 / 255.0f, 75 / 255.0f, 75 / 255.0f, 1} : ImVec4{190 / 255.0f, 190 / 255.0f, 190 / 255.0f, 1};
    ImGui::PushStyleColor(ImGuiCol_Text, c);
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kColumnWidth);
    ImGui::TextUnformatted(text(id).c_str());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

std::optional<settings::CaseStorageMode> choice_body() {
    std::optional<settings::CaseStorageMode> chosen;
    ImGui::Dummy({kColumnWidth, 6});
    if (ImGui::Button(text("case-storage-cloud").c_str())) chosen = settings::CaseStorageMode::CloudSync;
    ImGui::SameLine();
    ImGui::TextUnformatted(text("storage-choice-recommended").c_str());
    muted("storage-choice-cloud-desc");
    ImGui::Dummy({0, 12});
    if (ImGui::Button(text("case-storage-local").c_str())) chosen = settings::CaseStorageMode::LocalOnly;
    muted("storage-choice-local-desc");
    ImGui::Dummy({0, 12});
    muted("storage-choice-footer");
    ImGui::Dummy({0, 4});
    return chosen;
}

}  // namespace

void App::run_storage_choice(Frame& f) {
    if (!capture.storage_choice_open) return;
    std::optional<settings::CaseStorageMode> chosen;
    bool escape = false;
    show_modal_window("storage-choice", text("storage-choice-title"), [&] {
        chosen = choice_body();
        escape = viewport_key_pressed(ImGuiKey_Escape);
    });
    if (chosen) {
        capture.storage_choice_open = false;
        choose_storage_mode(storage, *chosen);
        capture.command.request.defer(f.input.time, kCaptureRequestDelay);
        f.ctx.request_repaint();
    } else if (escape) {
        capture.storage_choice_open = false;
    }
}

}  // namespace app
