#include "ui/settings/dialog.hpp"

#include <algorithm>
#include <cmath>

#include "i18n/messages.hpp"
#include "settings/store.hpp"
#include "ui/settings/backup.hpp"
#include "ui/settings/logo_row.hpp"
#include "ui/settings/save_row.hpp"
#include "ui/settings/sections.hpp"
#include "ui/settings/storage.hpp"
#include "ui/settings/writeback.hpp"

namespace ui::settings_dialog {

namespace {

constexpr const char* kTabIds[] = {"settings-tab-general", "settings-tab-appearance", "settings-tab-recording",
                                   "settings-tab-data", "advanced-section"};

float larger(float a, float b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return std::max(a, b);
}

void tab_bar(SettingsDialogState& d) {
    for (uint8_t i = 0; i < 5; ++i) {
        const auto section = static_cast<SettingsSection>(i);
        if (i > 0) ImGui::SameLine();
        const std::string label = i18n::messages::tr_display(kTabIds[i]);
        const ImVec2 size = ImGui::CalcTextSize(label.c_str());
        ImGui::PushID(i);
        if (ImGui::Selectable(label.c_str(), d.section == section, 0, size) && d.section != section) {
            d.section = section;
            d.refit_frames = 3;
        }
        ImGui::PopID();
    }
}

// Grows the window to `size` and centres it in the work area (within the main window).
void apply_fit(ImVec2 size, const app::ScreenInfo& screen) {
    const ImVec2 outer = app::dialog_outer_size(size);
    ImGui::SetWindowSize(outer);
    ImGui::SetWindowPos(app::dialog_position(screen, outer));
}

}  // namespace

void open(SettingsDialogState& d) {
    d.section = SettingsSection::General;
    d.fitted_size = kInitialSize;
    d.working = settings::get();
    d.snapshot = settings::get();
    d.live = settings_writeback::no_edits(d.snapshot);
    d.open = true;
    d.applied_locale = d.snapshot.locale;
    d.refit_frames = 3;
    d.last_storage_mode = static_cast<uint8_t>(d.working.case_storage_mode.value_or(settings::CaseStorageMode::CloudSync));
    d.cache_message.reset();
    d.pending_storage_mode.reset();
    d.export_confirm_open = false;
    d.import_choice.reset();
    d.replace_confirm.reset();
    d.pending_import.reset();
    d.backup_message.reset();
    d.logo_message.reset();
    ++d.opening;
}

void apply_locale(SettingsDialogState& d, const std::string& tag) {
    if (tag == d.applied_locale) return;
    i18n::messages::set_locale(tag);
    d.applied_locale = tag;
}

ImVec2 fit_size(ImVec2 needed, ImVec2 fitted, const app::ScreenInfo& screen) {
    ImVec2 size{larger(larger(needed.x, fitted.x), kInitialSize.x), larger(larger(needed.y, fitted.y), kInitialSize.y)};
    if (const auto wa = screen.work_area()) {
        size.x = std::min(size.x, 0.95f * wa->width);
        size.y = std::min({size.y, 0.8f * screen.monitor_size->y, 0.95f * wa->height});
    }
    return size;
}

bool show(SettingsDialogState& d, const DialogKeys& keys, const app::ScreenInfo& screen) {
    // What the workers handed back since the last frame.
    settings_logo::poll_jobs(d);
    settings_storage::poll_jobs(d);
    settings_backup::poll_dialogs(d);

    const ImGuiStyle& style = ImGui::GetStyle();
    // Top panel: the tabs.
    ImGui::Dummy(ImVec2(0.0f, 6.0f - style.ItemSpacing.y));
    tab_bar(d);
    ImGui::Dummy(ImVec2(0.0f, 6.0f - style.ItemSpacing.y));
    ImGui::Separator();
    const float top_height = ImGui::GetCursorPosY() - style.WindowPadding.y;

    // Bottom panel: 8 points, the save row, 8 points, below a separator.
    const float bottom_height = 16.0f + ImGui::GetFrameHeight() + style.ItemSpacing.y * 2.0f + 1.0f;

    // Central panel: the section's grid in a scroll area.
    ImVec2 content{0.0f, 0.0f};
    if (ImGui::BeginChild("##settings-central", ImVec2(0.0f, -bottom_height))) {
        ImGui::BeginGroup();
        settings_sections::section_grid(d);
        ImGui::EndGroup();
        content = ImGui::GetItemRectSize();
    }
    ImGui::EndChild();

    ImGui::Separator();
    ImGui::Dummy(ImVec2(0.0f, 8.0f - style.ItemSpacing.y));
    settings_save_row::show(d);
    ImGui::Dummy(ImVec2(0.0f, 8.0f - style.ItemSpacing.y));

    bool repaint = false;
    if (d.open) {
        // The fit counts down over frames, so the content has been laid out before it is measured.
        if (d.refit_frames > 0) {
            --d.refit_frames;
            repaint = true;
            if (d.refit_frames == 0) {
                const ImVec2 needed{content.x + 2.0f * style.WindowPadding.x + 20.0f,
                                    content.y + top_height + bottom_height + 2.0f * style.WindowPadding.y + 20.0f};
                d.fitted_size = fit_size(needed, d.fitted_size, screen);
                // In one window the dialog cannot outgrow the main window.
                if (screen.display_size.x > 0.0f && screen.display_size.y > 0.0f) {
                    d.fitted_size.x = std::min(d.fitted_size.x, screen.display_size.x);
                    d.fitted_size.y =
                        std::min(d.fitted_size.y, screen.display_size.y - app::dialog_outer_size({0, 0}).y);
                }
                apply_fit(d.fitted_size, screen);
            }
        }
        // Live apply: the fields the user changed, from the working copy.
        settings::update([&](settings::Settings& global) { settings_writeback::apply_live(global, d.working, d.live); });
        apply_locale(d, d.working.locale);
    }

    // The backup windows: prompts, the running job's progress over its backdrop, the outcome.
    // A prompt or the job consumes this frame's Escape before the window itself could.
    const bool held = settings_storage::backup_holds_window(d);
    settings_backup::show_windows(d, keys);

    // Escape or the close button cancel, unless a backup prompt or message holds the window.
    if (d.open && (keys.escape || keys.close_requested) && !held && !settings_storage::backup_holds_window(d)) {
        settings_save_row::cancel(d);
    }
    // A worker wakes the loop itself when it ends.
    return repaint;
}

}  // namespace ui::settings_dialog
