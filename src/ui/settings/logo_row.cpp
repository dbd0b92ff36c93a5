/*
 * Runs the logo's two background jobs and draws their results. start_load stores a job that asks
 * for a file, and preview stores one that decodes the working copy's text; poll_jobs collects both
 * and writes the outcome into SettingsDialogState. logo_preview_source holds the text last handled
 * for the preview, and comparing it with working.logo_base64 decides whether to draw or to decode
 * again. The jobs capture copies of what they need, not the dialog state itself.
 */
#include "ui/settings/logo_row.hpp"

#include <algorithm>

#include <imgui.h>

#include "i18n/messages.hpp"
#include "ui/settings/grid.hpp"
#include "util/logging.hpp"

namespace ui::settings_logo {

namespace {

// The button texts are the same in every language. The toolkit draws no character beyond
// U+FFFF, so the folder and bin pictures of these buttons are left out.
constexpr const char* kLoadText = "Load Image...";
constexpr const char* kRemoveText = "Remove";

// The source is recorded even when there is no upload service or the upload fails. Otherwise
// preview would start a new decode of the same text after each finished one.
void set_preview(SettingsDialogState& d, const LoadedLogo& logo, std::optional<std::string> source) {
    d.logo_preview.reset();
    if (d.services.upload_texture) {
        if (auto tex = d.services.upload_texture("logo_preview", logo.preview)) {
            d.logo_preview = LogoPreview{std::move(*tex), logo.width, logo.height};
        }
    }
    d.logo_preview_source = std::move(source);
}

// Dropping the job as well keeps a decode still running from bringing the removed logo's picture
// back.
void drop_preview(SettingsDialogState& d) {
    d.logo_preview.reset();
    d.logo_preview_source.reset();
    d.logo_preview_job.reset();
}

void take_choice(SettingsDialogState& d, util::Result<LogoChoice> r) {
    if (!r) {
        util::logger("ui::settings").warn("{}", r.error());
        return;
    }
    switch (r->status) {
        case LogoStatus::Loaded:
            d.working.logo_base64 = std::move(r->logo->base64);
            // A decode still pending belongs to the previous text and would replace the new
            // preview when poll_jobs collects it.
            d.logo_preview_job.reset();
            set_preview(d, *r->logo, d.working.logo_base64);
            d.refit_frames = 3;
            return;
        // The limits give 2 for mb (2097152 >> 20) and 16 for megapixels (16777216 / 1000000,
        // cut).
        case LogoStatus::TooLarge:
            d.logo_message = i18n::messages::tr_display(
                "company-logo-too-large",
                {{"mb", std::to_string(kMaxChosenLogoBytes >> 20)}, {"megapixels", std::to_string(kMaxLogoPixels / 1'000'000)}});
            d.refit_frames = 3;
            return;
        case LogoStatus::Cancelled:
        case LogoStatus::Unreadable:
        case LogoStatus::NotAnImage:
            return;  // the logo stays as it was, silently
    }
}

}  // namespace

// 400 x 200 pixels get the scale 0.25 and show at 100 x 50 points; 60 x 40 keeps the scale 1.
ImVec2 preview_size(uint32_t width, uint32_t height) {
    if (width == 0 || height == 0) return {0.0f, 0.0f};
    const float scale = std::min(1.0f, 100.0f / static_cast<float>(std::max(width, height)));
    return {static_cast<float>(width) * scale, static_cast<float>(height) * scale};
}

void start_load(SettingsDialogState& d) {
    if (!d.services.file_dialog) return;
    d.logo_message.reset();
    auto dialog = d.services.file_dialog;
    std::string filter = i18n::messages::tr_display("image-files");
    d.logo_load_job = util::BackgroundJob<util::Result<LogoChoice>>::start(
        "settings-logo-load", [dialog, filter = std::move(filter)]() mutable {
            return choose_logo(*dialog, std::move(filter));
        });
    d.logo_load_opening = d.opening;
}

void poll_jobs(SettingsDialogState& d) {
    if (d.logo_load_job) {
        if (auto r = d.logo_load_job->poll()) {
            // Cleared even if the result is then dropped, since company_logo_row keeps the load
            // button disabled while a job is set.
            d.logo_load_job.reset();
            if (d.logo_load_opening == d.opening && d.open) take_choice(d, std::move(*r));
        }
    }
    if (d.logo_preview_job) {
        if (auto r = d.logo_preview_job->poll()) {
            d.logo_preview_job.reset();
            if (*r) {
                // Records the text the job was given, not the current one. If the logo changed
                // meanwhile, preview sees the difference and starts another decode.
                set_preview(d, **r, std::move(d.logo_preview_request));
            } else {
                // Not tried again until the logo text changes.
                d.logo_preview.reset();
                d.logo_preview_source = d.logo_preview_request;
            }
        }
    }
}

void company_logo_row(SettingsDialogState& d) {
    ImGui::BeginDisabled(d.logo_load_job.has_value());
    if (ImGui::Button(kLoadText)) start_load(d);
    ImGui::EndDisabled();
    if (d.working.logo_base64) {
        ImGui::SameLine();
        if (ImGui::Button(kRemoveText)) {
            d.working.logo_base64.reset();
            drop_preview(d);
            d.logo_message.reset();
            d.refit_frames = 3;
        }
    }
    if (d.logo_message) {
        ImGui::SameLine();
        ImGui::AlignTextToFramePadding();
        // The message goes through "%s" so that a percent sign in a translation is not read as a
        // format.
        ImGui::TextColored(ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled), "%s", d.logo_message->c_str());
    }
}

void preview(SettingsDialogState& d) {
    const std::optional<std::string>& logo = d.working.logo_base64;
    if (!logo) return;
    // The stored preview is the working copy's logo unless that text changed.
    if (d.logo_preview_source != logo && !d.logo_preview_job) {
        d.logo_preview_request = logo;
        d.logo_preview_job = util::BackgroundJob<util::Result<LoadedLogo>>::start(
            "settings-logo-preview", [text = *logo] { return decode_logo_text(text); });
    }
    if (d.logo_preview_source == logo && d.logo_preview) {
        const LogoPreview& p = *d.logo_preview;
        ImGui::Image(p.texture.imgui_id(), preview_size(p.width, p.height));
    }
}

}  // namespace ui::settings_logo
