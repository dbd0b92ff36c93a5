/*
 * Draws the storage rows of the settings window and runs the free-space action. A click starts a
 * background job kept in `d.free_space_job`; `poll_jobs` later takes its result, turns it into
 * `d.cache_message` and clears the job, which enables the button again. The backup functions
 * mostly pass on to the backup module.
 */
#include "ui/settings/storage.hpp"

#include <imgui.h>

#include "i18n/messages.hpp"
#include "ui/settings/backup.hpp"
#include "ui/settings/grid.hpp"

namespace ui::settings_storage {

namespace {

using i18n::messages::tr_display;

}  // namespace

void local_only_note(SettingsDialogState& d) {
    ImGui::BeginGroup();
    settings_grid::dim_wrapped_text(tr_display("case-storage-local-note"));
    ImGui::BeginDisabled(d.backup_job.has_value() || d.backup_dialog_job.has_value());
    // ImGui derives a widget's id from its label; the part after ## is not displayed and keeps
    // this button distinct from another with the same text.
    const std::string label = tr_display("backup-export-button") + "##local-only-export";
    if (ImGui::Button(label.c_str())) settings_backup::request_export(d);
    ImGui::EndDisabled();
    ImGui::EndGroup();
}

std::string free_space_message(const FreeSpaceOutcome& outcome) {
    std::string text = tr_display("media-cache-freed", {{"mb", megabytes_text(outcome.freed)}});
    // Compares the raw figure, not the rounded text, so a small remainder is still mentioned.
    if (outcome.pending != 0) {
        text += ' ';
        text += tr_display("media-cache-kept-pending", {{"mb", megabytes_text(outcome.pending)}});
    }
    return text;
}

void free_space_row(SettingsDialogState& d) {
    // An unset mode compares unequal to LocalOnly, so the button stays enabled then.
    const bool local_only = d.working.case_storage_mode == settings::CaseStorageMode::LocalOnly;
    ImGui::BeginDisabled(local_only || d.free_space_job.has_value());
    const bool clicked = ImGui::Button(tr_display("media-cache-free-space").c_str());
    ImGui::EndDisabled();
    // ImGui reports a disabled item as not hovered unless this flag is given.
    if (local_only && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        ImGui::SetTooltip("%s", tr_display("media-cache-free-space-local-only").c_str());
    }
    if (!clicked || local_only || d.free_space_job) return;
    // The open case's media ids are collected here, before the worker starts; the worker gets its
    // own list and never touches `d`.
    MediaIds in_use = d.services.open_case_media ? d.services.open_case_media() : MediaIds{};
    d.free_space_job = util::BackgroundJob<util::Result<FreeSpaceOutcome>>::start(
        "media-cache-free", [store = d.services.media_cache, in_use = std::move(in_use)]() -> util::Result<FreeSpaceOutcome> {
            return free_space(*store, in_use);
        });
}

void cache_message_row(const std::string& text) { settings_grid::dim_wrapped_text(text); }

void poll_jobs(SettingsDialogState& d) {
    if (!d.free_space_job) return;
    auto r = d.free_space_job->poll();
    // Still running: the job stays in place and is asked again at the next call.
    if (!r) return;
    d.free_space_job.reset();
    // A worker that failed freed nothing the window knows of; its pending figure is unknown.
    d.cache_message = free_space_message(r->value_or(FreeSpaceOutcome{}));
}

void backup_buttons(SettingsDialogState& d) { settings_backup::backup_buttons(d); }

void backup_note() { settings_grid::note("backup-note"); }

bool backup_holds_window(const SettingsDialogState& d) {
    // Neither the free-space job nor `backup_dialog_job` counts here.
    return d.export_confirm_open || d.import_choice || d.replace_confirm || d.backup_message || d.backup_job;
}

}  // namespace ui::settings_storage
