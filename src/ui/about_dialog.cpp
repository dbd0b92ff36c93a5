/*
 * Draws the About dialog anew in each frame from two inputs: the info, which is only read, and the
 * dialog state, which the rows also write. The column centres each row and reports the extent of
 * them all, from which the window is sized once after opening. An update check is not run here:
 * the button only raises a flag in the state, and the outcome is read back from it in a later
 * frame.
 */
#include "ui/about_dialog.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "i18n/messages.hpp"
#include "platform/open_url.hpp"
#include "settings/format_size.hpp"
#include "settings/store.hpp"
#include "ui/widgets/centred_column.hpp"
#include "ui/widgets/dialog_layout.hpp"
#include "util/app_version.hpp"
#include "util/build_info.hpp"
#include "util/gpu_adapter_info.hpp"

namespace ui::about_dialog {

namespace {

// Room around the content when the window fits it.
const ImVec2 kFitMargin{20.0f, 40.0f};
constexpr float kStorageBarWidth = 220.0f;
const ImVec4 kUpToDateColor{60 / 255.0f, 170 / 255.0f, 90 / 255.0f, 1.0f};
const ImVec4 kStorageWarnColor{200 / 255.0f, 90 / 255.0f, 60 / 255.0f, 1.0f};

std::string text(std::string_view id) { return i18n::messages::tr_display(id); }

void storage_rows(CentredColumn& col, const AboutInfo& info) {
    // A quota of 0 would divide by zero below, so it is treated like an unknown one: a small gap
    // takes the place of the bar.
    if (!info.storage_used || !info.storage_quota || *info.storage_quota == 0) {
        col.space(5);
        return;
    }
    const float fraction = static_cast<float>(*info.storage_used) / static_cast<float>(*info.storage_quota);
    col.space(8);
    col.text(text("about-storage-usage"));
    col.space(2);
    const std::optional<std::string> overlay = usage_text(info.storage_used, info.storage_quota);
    col.place(kStorageBarWidth);
    const bool warn = fraction >= kStorageWarnFraction;
    // Pushed only for the warning colour and popped under the same condition, since ImGui's colour
    // stack must be balanced. With 95 of 100 bytes used the fraction is 0.95, past the 0.9 limit,
    // and the bar changes colour.
    if (warn) ImGui::PushStyleColor(ImGuiCol_PlotHistogram, storage_bar_color(fraction));
    ImGui::ProgressBar(fraction, {kStorageBarWidth, 0.0f}, overlay ? overlay->c_str() : "");
    if (warn) ImGui::PopStyleColor();
    col.space(5);
}

void update_rows(CentredColumn& col, AboutDialogState& state) {
    if (state.checking) {
        const std::string label = text("update-checking");
        const float spacing = ImGui::GetStyle().ItemSpacing.x;
        // Must add up to what checking_row draws, spinner, spacing and label, or the row sits off
        // centre.
        col.place(ImGui::GetTextLineHeight() + spacing + ImGui::CalcTextSize(label.c_str()).x);
        checking_row();
        return;
    }
    // Reached only while no check runs, so the button cannot ask for a second one meanwhile. A
    // click also clears the last outcome, which removes the up-to-date line; kUpdateAvailable
    // shows no line here.
    if (col.button(text("update-check-now"))) {
        state.check_requested = true;
        state.check_outcome = kNoOutcome;
    } else if (state.check_outcome == kUpToDate) {
        col.space(4);
        col.text_colored(text("update-up-to-date"), kUpToDateColor);
    }
}

}  // namespace

AboutInfo current_info() {
    // One copy supplies both storage figures, so an update on another thread cannot pair a new
    // used size with an old quota.
    const settings::Settings s = settings::get();
    return AboutInfo{
        .version = util::kAppVersion,
        .build_id = util::kBuildId,
        .gpu = util::gpu_adapter_info(),
        .storage_used = s.storage_used_bytes,
        .storage_quota = s.storage_quota_bytes,
        .open_url = [](const std::string& url) { platform::open_url(url); },
    };
}

std::optional<std::string> usage_text(std::optional<uint64_t> used, std::optional<uint64_t> quota) {
    if (!used || !quota || *quota == 0) return std::nullopt;
    return i18n::messages::tr_display(
        "storage-usage-of", {{"used", util::format_size(*used)}, {"quota", util::format_size(*quota)}});
}

std::string version_label(std::string_view version) {
    return i18n::messages::tr_display("about-version", {{"version", std::string(version)}});
}

ImVec4 storage_bar_color(float fraction) {
    return fraction >= kStorageWarnFraction ? kStorageWarnColor : ImGui::GetStyle().Colors[ImGuiCol_PlotHistogram];
}

void checking_row() {
    spinner(ImGui::GetTextLineHeight() * 0.5f);
    ImGui::SameLine();
    const std::string label = text("update-checking");
    ImGui::TextUnformatted(label.c_str());
}

ImVec2 panel_content(AboutDialogState& state, const AboutInfo& info) {
    CentredColumn col;
    col.space(10);
    col.text("Quorvalen", 1.45f);
    col.space(5);
    col.text(version_label(info.version));
    col.space(2);
    col.text_weak_small(fmt::format("Build {}", info.build_id));
    if (info.gpu) col.text_weak_small(fmt::format("GPU {}", *info.gpu));
    col.space(15);
    // The link stands first in the condition so that it is drawn even when open_url is empty;
    // calling an empty std::function would throw.
    if (col.hyperlink(kWebSiteHost) && info.open_url) info.open_url(std::string(kWebSiteUrl));
    col.space(6);
    if (col.hyperlink(kSupportAddress) && info.open_url) info.open_url(fmt::format("mailto:{}", kSupportAddress));
    col.space(12);
    storage_rows(col, info);
    col.separator(6);
    update_rows(col, state);
    col.space(5);
    return col.extent();
}

void show_viewport(app::DialogWindowFrame& frame, AboutDialogState& state, const AboutInfo& info) {
    app::notice_viewport(
        [&](bool&) {
            // The rows are drawn in every frame, and their extent is known only afterwards, so the
            // fit follows them.
            const ImVec2 content = panel_content(state, info);
            // For content of 300 by 260 the margin gives 320 by 300, and the request becomes 350
            // by 300: the width stays at the dialog's own, the height grows.
            if (!state.resize_pending) return;
            // The content with a margin around it; never smaller than the dialog's own size, so
            // fitting only ever makes room.
            frame.request_inner_size({std::max(kInnerSize.x, content.x + kFitMargin.x),
                                      std::max(kInnerSize.y, content.y + kFitMargin.y)});
            // Cleared after the request, so the window is fitted once per opening and later frames
            // leave its size alone.
            state.resize_pending = false;
        },
        state.open, frame);
}

}  // namespace ui::about_dialog
