/*
 * Carries a backup from the button click to the message about its result, with each stage held in
 * fields of SettingsDialogState. An export is confirmed first and then asks for a file; an import
 * asks for the file first, and for merge or replace only when local cases were reported.
 * poll_dialogs picks up the chosen file and show_windows draws the current stages, so both must be
 * called repeatedly for anything to advance. The job runs on a detached thread that reports
 * through a channel and is asked to stop through a shared flag. Neither worker thread is handed
 * the dialog state itself.
 */
#include "ui/settings/backup.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "i18n/messages.hpp"
#include "platform/file_dialog.hpp"
#include "ui/widgets/modal_window.hpp"
#include "ui/widgets/viewport_keys.hpp"
#include "util/background_job.hpp"

namespace ui::settings_backup {

namespace {

namespace bk = cases::backup;
using i18n::messages::tr_display;

platform::FileFilter package_filter() { return {tr_display("backup-file-filter"), {"zip"}}; }

std::string num(uint32_t n) { return std::to_string(n); }

// ImGui adds its item spacing after the dummy, so that much is taken off: with a spacing of 4, a
// gap of 12 needs a dummy of 8. A gap smaller than the spacing becomes 0 rather than negative.
void gap(float points) { ImGui::Dummy(ImVec2(0.0f, std::max(0.0f, points - ImGui::GetStyle().ItemSpacing.y))); }

// Text wrapped to the window's content width.
void body_text(const std::string& text, bool weak = false) {
    // The wrap position is an x within the window, hence the cursor plus the width that is left.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x);
    if (weak) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    ImGui::TextUnformatted(text.c_str());
    if (weak) ImGui::PopStyleColor();
    ImGui::PopTextWrapPos();
}

// What follows "##" is not shown but is part of the widget's ID, so the same caption can serve
// several windows.
bool button(const char* id, const char* suffix) {
    const std::string label = tr_display(id) + "##" + suffix;
    return ImGui::Button(label.c_str());
}

// A fixed-width window centred in the viewport.
void window(std::string_view id, const std::string& title, float width, const std::function<void()>& body) {
    // A height of 0 leaves the window to fit its content.
    ImGui::SetNextWindowContentSize(ImVec2(width, 0.0f));
    // The callers' lambdas set locals by reference that are read as soon as this returns, so the
    // body has to run within the call.
    app::show_modal_window(id, title, body);
}

// The answer of a file dialog shown on a worker.
util::Result<std::optional<BackupFileChoice>> ask(const std::shared_ptr<platform::FileDialog>& dialog, bool is_import,
                                                  platform::FileFilter filter, std::string name,
                                                  const std::function<bool()>& has_cases) {
    // Waits for the user, which is why it runs on a worker. An error means the dialog failed, an
    // empty optional that it was dismissed, and a value that a file was chosen.
    util::Result<std::optional<platform::ChosenFile>> chosen =
        is_import ? dialog->open_file({{std::move(filter)}}) : dialog->save_file({{std::move(filter)}, std::move(name)});
    if (!chosen) return std::unexpected(chosen.error());
    if (!*chosen) return std::optional<BackupFileChoice>();
    BackupFileChoice c{is_import, (*chosen)->path, false};
    // Asked on the worker too, and only for an import with a chosen file. Without the callback the
    // answer stays false, and the import goes ahead as a merge.
    if (is_import && has_cases) c.local_cases = has_cases();
    return std::optional<BackupFileChoice>(std::move(c));
}

// Shows `text` as the outcome, replacing an earlier one.
void set_message(SettingsDialogState& d, std::string text) {
    d.backup_message = std::move(text);
    // Starts the new message as not yet seen, so a key pressed in its first frame does not close
    // it.
    d.backup_message_shown = false;
}

void start_dialog(SettingsDialogState& d, bool is_import) {
    // A second click is ignored while a dialog is still up, so one answer at most is awaited.
    if (!d.services.file_dialog || d.backup_dialog_job) return;
    // Remembers which opening of the window asked, for poll_dialogs to compare when the answer
    // arrives.
    d.backup_dialog_opening = d.opening;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // The filter and the file name are built here, before the worker starts, so the translation
    // lookup stays on the calling thread. The lambda shares ownership of the dialog and is mutable
    // so that both values can be moved on.
    d.backup_dialog_job = util::BackgroundJob<util::Result<std::optional<BackupFileChoice>>>::start(
        "backup-file-dialog", [dialog = d.services.file_dialog, is_import, filter = package_filter(),
                               name = proposed_file_name(std::chrono::duration_cast<std::chrono::seconds>(now).count()),
                               has_cases = d.services.has_local_cases]() mutable {
            return ask(dialog, is_import, std::move(filter), std::move(name), has_cases);
        });
}

// Takes every waiting message; the outcome when the job ended.
std::optional<bk::BackupMsg> drain(SettingsDialogState& d) {
    // Reads until the channel is empty or an outcome appears, so the newest progress wins. With 3
    // of 10, 4 of 10 and a summary waiting, the counts end at 4 and 10 and the summary is
    // returned.
    while (true) {
        auto r = d.backup_job->try_recv();
        if (r.is_empty()) return std::nullopt;
        // The thread ended without an outcome, as it does when no worker is set. Reporting a
        // failure keeps the progress window from waiting forever.
        if (r.is_closed()) return bk::BackupMsg(std::in_place_index<1>, bk::failed("worker ended without reporting"));
        if (auto* p = std::get_if<bk::BackupProgress>(&*r.value)) {
            d.backup_done = p->done;
            d.backup_total = p->total;
            continue;
        }
        return std::move(*r.value);
    }
}

// A window over the whole viewport, black at alpha 120, that takes every click meant for what
// lies under it. It is raised to the front each frame without taking the focus (taking it would
// drop a button press under way in the progress window); true when Escape went down in it.
bool backdrop() {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 120));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav |
                                        ImGuiWindowFlags_NoBringToFrontOnFocus;
    ImGui::Begin("##backup-backdrop", nullptr, kFlags);
    // Raised before the progress window, which raises itself later in the same frame and so ends
    // up on top.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    const bool escape = app::viewport_key_pressed(ImGuiKey_Escape);
    ImGui::End();
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor();
    return escape;
}

}  // namespace

std::string proposed_file_name(int64_t unix_seconds) {
    // The day is counted in UTC. Flooring puts second 86399 in the epoch day, 86400 in the next
    // and -1 in the day before, where plain division would put -1 in the epoch day.
    const std::chrono::sys_days day{std::chrono::floor<std::chrono::days>(std::chrono::sys_seconds{std::chrono::seconds{unix_seconds}})};
    const std::chrono::year_month_day ymd{day};
    return fmt::format("quorvalen-{:04}-{:02}-{:02}.zip", static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
}

// Starts with the totals and adds a sentence for each count that is not zero. An import with 2
// skipped and 1 media problem reads as the done, skipped and media-failed sentences, joined by
// spaces.
std::string outcome_text(const bk::BackupSummary& s, bool is_import) {
    std::string text = tr_display(is_import ? "backup-import-done" : "backup-export-done",
                                  {{"cases", num(s.cases)}, {"media", num(s.media)}});
    auto add = [&](uint32_t count, const char* id) {
        if (count == 0) return;
        text += ' ';
        text += tr_display(id, {{"count", num(count)}});
    };
    add(s.skipped, "backup-import-skipped");
    // The same counter is worded by direction: cases that failed to import, or cases an export
    // could not read.
    add(s.cases_failed, is_import ? "backup-import-cases-failed" : "backup-export-cases-unreadable");
    add(s.ids_refused, "backup-import-ids-refused");
    add(s.queued_upload, "backup-import-queued-upload");
    add(s.media_problems, is_import ? "backup-import-media-failed" : "backup-export-media-missing");
    return text;
}

std::string outcome_text(const bk::BackupError& e) {
    // Only the kind picks the text. Failed, and any kind not named here, gets the general message
    // after the switch.
    switch (e.kind) {
        case bk::BackupError::Kind::Canceled: return tr_display("backup-canceled");
        case bk::BackupError::Kind::CanceledAfterWipe: return tr_display("backup-canceled-after-wipe");
        case bk::BackupError::Kind::ReplacePendingSync: return tr_display("backup-replace-pending-sync");
        case bk::BackupError::Kind::NotAPackage: return tr_display("backup-not-a-package");
        case bk::BackupError::Kind::TooNew: return tr_display("backup-too-new");
        case bk::BackupError::Kind::Failed: break;
    }
    return tr_display("backup-failed");
}

void start_backup_job(SettingsDialogState& d, bk::BackupJob job) {
    auto [tx, rx] = util::make_channel<bk::BackupMsg>();
    // Owned by both the thread and the dialog state, because the detached thread may outlive the
    // dialog.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    // Read now because the job is moved into the thread's lambda on the next statement.
    const bool is_import = job.kind == bk::BackupJob::Kind::Import;
    std::thread t = util::spawn_named("cases-backup", [tx, job = std::move(job), cancel, worker = d.services.backup_worker] {
        if (worker) worker(tx, job, *cancel);
    });
    // A thread that is not joinable never started. Returning before the fields below are set keeps
    // the buttons from being locked by a job that does not exist.
    if (!t.joinable()) {
        set_message(d, tr_display("backup-failed"));
        return;
    }
    t.detach();
    // From here on `backup_job` having a value is what marks a job as running, for the buttons and
    // for show_windows.
    d.backup_job = std::move(rx);
    d.backup_cancel = std::move(cancel);
    d.backup_done = 0;
    d.backup_total = 0;
    d.backup_canceling = false;
    d.backup_is_import = is_import;
    d.backup_focus_pending = true;
}

// Opens only the warning; the file dialog follows once the user confirms it in show_windows.
void request_export(SettingsDialogState& d) { d.export_confirm_open = true; }

void request_import(SettingsDialogState& d) { start_dialog(d, true); }

void backup_buttons(SettingsDialogState& d) {
    // Both buttons are locked while a file dialog or a job is under way, so neither can start a
    // second one.
    ImGui::BeginDisabled(d.backup_job.has_value() || d.backup_dialog_job.has_value());
    if (ImGui::Button(tr_display("backup-export-button").c_str())) request_export(d);
    ImGui::SameLine();
    if (ImGui::Button(tr_display("backup-import-button").c_str())) request_import(d);
    ImGui::EndDisabled();
}

void poll_dialogs(SettingsDialogState& d) {
    if (!d.backup_dialog_job) return;
    auto r = d.backup_dialog_job->poll();
    if (!r) return;
    // Cleared before any of the returns below, so the buttons are free again however the dialog
    // ended.
    d.backup_dialog_job.reset();
    // A file picked for an earlier opening of the window was confirmed there, not in this one:
    // it starts nothing.
    if (d.backup_dialog_opening != d.opening || !d.open) return;
    if (!*r) {
        // The dialog could not be shown at all: nothing was chosen; say why nothing happens.
        set_message(d, tr_display("backup-failed"));
        return;
    }
    if (!**r) return;  // dismissed
    // Three layers come off here: the poll has an answer, the dialog worked, and a file was
    // chosen. Each was tested above.
    BackupFileChoice c = std::move(***r);
    if (!c.is_import) {
        start_backup_job(d, bk::BackupJob::export_to(std::move(c.path)));
    } else if (c.local_cases) {
        // Local cases exist, so the path waits for the merge-or-replace window.
        d.import_choice = std::move(c.path);
    } else {
        // The second value asks for a replace; false merges, with no question asked.
        d.pending_import = std::pair{std::move(c.path), false};
    }
}

// Draws the stages in order, so a choice made in one can take effect further down in the same
// frame. Each window only notes what was clicked, and closing happens after its body has run.
// Returns true while a job is still unfinished.
bool show_windows(SettingsDialogState& d, const DialogKeys& keys) {
    // 1. Export warning.
    if (d.export_confirm_open) {
        bool confirmed = false;
        bool cancelled = false;
        window("backup-export", tr_display("backup-export-title"), 440.0f, [&] {
            gap(6.0f);
            body_text(tr_display("backup-export-warning"));
            gap(8.0f);
            body_text(tr_display("backup-export-destination-note"), true);
            gap(12.0f);
            confirmed = button("backup-export-confirm", "backup-export");
            ImGui::SameLine();
            cancelled = button("cancel", "backup-export");
            gap(4.0f);
            cancelled = cancelled || app::viewport_key_pressed(ImGuiKey_Escape);
        });
        if (cancelled || keys.escape) d.export_confirm_open = false;
        if (confirmed) {
            d.export_confirm_open = false;
            start_dialog(d, false);
        }
    }
    // 2. Merge or replace.
    if (d.import_choice) {
        // A copy, so the lambda does not depend on the optional that is reset below.
        const std::filesystem::path path = *d.import_choice;
        bool closed = false;
        window("backup-import", tr_display("backup-import-title"), 460.0f, [&] {
            gap(6.0f);
            body_text(tr_display("backup-import-existing"));
            gap(12.0f);
            if (button("backup-import-merge", "backup-import")) {
                d.pending_import = std::pair{path, false};
                closed = true;
            }
            ImGui::SameLine();
            if (button("backup-import-replace", "backup-import")) {
                // Replacing does not start here: it leads to a second confirmation, which the next
                // block shows in this same frame.
                d.replace_confirm = path;
                closed = true;
            }
            ImGui::SameLine();
            // The button stands on the left so that it is drawn even when `closed` is already
            // true; the other way round, the short circuit would skip it for a frame.
            closed = button("cancel", "backup-import") || closed;
            gap(4.0f);
            closed = closed || app::viewport_key_pressed(ImGuiKey_Escape);
        });
        if (closed || keys.escape) d.import_choice.reset();
    }
    // 3. Replace confirmation.
    if (d.replace_confirm) {
        const std::filesystem::path path = *d.replace_confirm;
        bool closed = false;
        window("backup-replace", tr_display("backup-replace-title"), 460.0f, [&] {
            gap(6.0f);
            body_text(tr_display("backup-replace-body"));
            gap(8.0f);
            body_text(tr_display("backup-replace-cloud-note"), true);
            gap(12.0f);
            if (button("backup-replace-confirm", "backup-replace")) {
                // True selects the Replace mode when the pending import starts at the end of this
                // function.
                d.pending_import = std::pair{path, true};
                closed = true;
            }
            ImGui::SameLine();
            closed = button("cancel", "backup-replace") || closed;
            gap(4.0f);
            closed = closed || app::viewport_key_pressed(ImGuiKey_Escape);
        });
        if (closed || keys.escape) d.replace_confirm.reset();
    }
    // 4. The running job.
    bool running = false;
    if (d.backup_job) {
        // Drained before drawing, so the window shows the newest counts. If the outcome is among
        // the messages, the window is drawn one last time.
        std::optional<bk::BackupMsg> outcome = drain(d);
        bool cancel = backdrop();
        // The keyboard goes to the progress window when it first shows.
        if (std::exchange(d.backup_focus_pending, false)) ImGui::SetNextWindowFocus();
        window("backup-progress", tr_display(d.backup_is_import ? "backup-importing-title" : "backup-exporting-title"),
               420.0f, [&] {
                   gap(6.0f);
                   ImGui::TextUnformatted(tr_display("backup-progress", {{"done", num(d.backup_done)},
                                                                         {"total", num(d.backup_total)}})
                                              .c_str());
                   // Puts this window back above the backdrop, which was raised to the front just
                   // before.
                   ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
                   gap(8.0f);
                   // The total is 0 until the first progress message, so division is avoided then.
                   // 3 of 12 gives 0.25, and a count beyond the total stays at 1.
                   const float fraction =
                       d.backup_total == 0 ? 0.0f
                                           : std::min(1.0f, static_cast<float>(d.backup_done) / static_cast<float>(d.backup_total));
                   ImGui::ProgressBar(fraction, ImVec2(-1.0f, 0.0f), "");
                   gap(10.0f);
                   if (d.backup_canceling) body_text(tr_display("backup-canceling"), true);
                   else cancel = button("cancel", "backup-progress") || cancel;
                   gap(4.0f);
                   cancel = cancel || app::viewport_key_pressed(ImGuiKey_Escape);
               });
        if ((cancel || keys.escape) && d.backup_cancel) {
            // This only asks. The window stays, with a note in place of the button, until the
            // worker reports, and that report may still be a normal summary.
            d.backup_cancel->store(true);
            d.backup_canceling = true;
        }
        if (outcome) {
            if (auto* s = std::get_if<bk::BackupSummary>(&*outcome)) set_message(d, outcome_text(*s, d.backup_is_import));
            else if (auto* e = std::get_if<bk::BackupError>(&*outcome)) set_message(d, outcome_text(*e));
            // Dropped only after the outcome is turned into a message, which the next block
            // already shows in this frame.
            d.backup_job.reset();
            d.backup_cancel.reset();
        } else {
            running = true;
        }
    }
    // 5. The outcome.
    if (d.backup_message) {
        bool closed = false;
        bool key = false;
        const std::string text = *d.backup_message;
        window("backup-message", tr_display("info"), 440.0f, [&] {
            gap(6.0f);
            body_text(text);
            gap(12.0f);
            closed = ImGui::Button("OK##backup-message");
            gap(4.0f);
            key = app::viewport_key_pressed(ImGuiKey_Escape) || app::viewport_key_pressed(ImGuiKey_Enter);
        });
        // While a job runs, the keys handed in belong to it, where Escape cancels, so they must
        // not close the message as well.
        key = key || (!running && (keys.escape || keys.enter));
        // A click closes at once, but a key counts only after the message has been through one
        // frame. Otherwise the Escape that ended the stage before could dismiss a message nobody
        // has read.
        if (closed || (key && d.backup_message_shown)) d.backup_message.reset();
        else d.backup_message_shown = true;
    }
    // 6. A pending import starts now.
    if (auto pending = std::exchange(d.pending_import, std::nullopt)) {
        // The exchange empties the field first, so the import starts once. The new job is drawn
        // and counted as running from the next call on.
        start_backup_job(d, bk::BackupJob::import_from(std::move(pending->first),
                                                       pending->second ? bk::ImportMode::Replace : bk::ImportMode::Merge));
    }
    return running;
}

}  // namespace ui::settings_backup
