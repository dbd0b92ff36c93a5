// The storage-mode switch in the frame: the to-local and to-cloud windows (part of the modal
// windows' step), then the three jobs' results, the download's progress window and the two
// Information windows (the storage jobs' step).

#include <imgui.h>

#include <thread>

#include "app/app.hpp"
#include "cases/sync/sync_counts.hpp"
#include "i18n/messages.hpp"
#include "ui/widgets/modal_window.hpp"
#include "ui/widgets/viewport_keys.hpp"
#include "util/background_job.hpp"
#include "util/logging.hpp"

namespace app {

namespace {

namespace cs = cases::sync;

// The two mode-choice windows use the wide column, the notices and the progress window the narrow
// one. The Dummy at the top of each reserves that width even when the text is short.
constexpr float kWideColumn = 440.0f;
constexpr float kNarrowColumn = 420.0f;

std::string text(std::string_view id) { return i18n::messages::tr_display(id); }

// Wraps at `width` from the current cursor, since ImGui takes the wrap position in window
// coordinates. TextUnformatted keeps a percent sign in a translation from being read as a format.
// `weak` must stay the same for the push and the pop, or the style stack goes out of balance.
void wrapped(const std::string& s, float width, bool weak = false) {
    if (weak) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    ImGui::TextUnformatted(s.c_str());
    ImGui::PopTextWrapPos();
    if (weak) ImGui::PopStyleColor();
}

// The thread is detached, so nobody can join it; a caller learns of its end only through the
// channel whose sender it moved into `body`. False means no thread runs, and the caller must then
// drop its receiver and tell the user.
bool start_thread(std::string name, std::function<void()> body) {
    std::thread t = util::spawn_named(std::move(name), std::move(body));
    if (!t.joinable()) return false;
    t.detach();
    return true;
}

// An unset part leaves what is on screen alone. A new notice replaces one the user has not closed
// yet.
void apply(interaction::CanvasState& canvas, StorageSwitchState& s, const StorageOutcome& o) {
    if (o.status_hint) canvas.status_hint = *o.status_hint;
    if (o.notice) s.storage_notice = *o.notice;
}

// The information window: a text and "OK"; true when dismissed.
bool info_window(std::string_view id, const std::string& body, bool enter_closes) {
    bool dismissed = false;
    show_modal_window(id, text("info"), [&] {
        ImGui::Dummy({kNarrowColumn, 6});
        wrapped(body, kNarrowColumn);
        ImGui::Dummy({0, 12});
        const bool escape = viewport_key_pressed(ImGuiKey_Escape);
        const bool enter = viewport_key_pressed(ImGuiKey_Enter);
        // With `enter_closes` false the Enter key is not counted here, which leaves the button and
        // Escape.
        dismissed = ImGui::Button("OK") || escape || (enter_closes && enter);
        ImGui::Dummy({0, 4});
    });
    return dismissed;
}

// A dark layer over the whole main window, under the progress window shown next.
void dim_main_window() {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    // The layer takes no input, focus or saved position. NoBackground leaves the window itself
    // unpainted, so the dimming is just the rectangle below: black at alpha 120 of 255, about 47
    // %.
    constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs |
                                        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                        ImGuiWindowFlags_NoBackground;
    if (ImGui::Begin("##storage-dim", nullptr, kFlags)) {
        ImGui::GetWindowDrawList()->AddRectFilled(vp->Pos, {vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y},
                                                  IM_COL32(0, 0, 0, 120));
    }
    // ImGui needs End after every Begin, even one that returned false, so this stays outside the
    // `if`.
    ImGui::End();
}

}  // namespace

// The mode is chosen before the upload thread starts, so a thread that cannot start leaves the
// choice in place and the notice speaks of the upload alone. No hint id is passed, so the finished
// save puts no line of its own over "storage-promote-started".
void App::start_promote_job() {
    choose_storage_mode(storage, settings::CaseStorageMode::CloudSync);
    auto [tx, rx] = util::make_channel<cs::PushReport>();
    if (start_thread("cases-promote-local", [tx = std::move(tx)]() mutable { cs::storage_to_cloud_worker(std::move(tx)); })) {
        canvas.set_hint("storage-promote-started");
        storage.promote_job = std::move(rx);
    } else {
        storage.storage_notice = text("storage-promote-error");
    }
}

// Starts the download that must succeed before any cloud copy is deleted. The storage mode is not
// touched here, so a download that fails or is cancelled needs nothing undone.
void App::start_hydrate_job() {
    auto [tx, rx] = util::make_channel<cs::HydrateReport>();
    HydrateJob job;
    job.messages = std::move(rx);
    // The worker shares ownership of the flag, so it can still read it after the frame has dropped
    // the HydrateJob.
    if (!start_thread("cases-wipe-hydrate", [tx = std::move(tx), cancel = job.cancel_flag]() mutable {
            cs::hydrate_local_store(std::move(tx), std::move(cancel));
        })) {
        storage.storage_notice = text("storage-hydrate-failed");
        return;
    }
    // Stored only once the thread runs: a filled `hydrate_job` means a progress window and blocks
    // other storage jobs.
    storage.hydrate_job = std::move(job);
}

// Reached with Switch after a complete download and with Resume after a yes to the start's
// question. If the thread cannot start, only Switch still has a mode to save; Resume carries no
// new choice and leaves the setting alone.
void App::start_wipe_job(cs::WipeStart start) {
    auto [tx, rx] = util::make_channel<cs::WipeReport>();
    if (start_thread("cases-wipe-remote",
                     [tx = std::move(tx), start]() mutable { cs::wipe_remote_job(std::move(tx), start); })) {
        canvas.set_hint("storage-wipe-started");
        storage.wipe_job = std::move(rx);
    } else {
        // The user's choice of local-only storage stands; the notice asks for a new switch.
        if (start == cs::WipeStart::Switch) choose_storage_mode(storage, settings::CaseStorageMode::LocalOnly);
        canvas.set_hint("tip-buttons");
        storage.storage_notice = text("storage-wipe-error");
    }
}

void App::poll_wipe_resume() {
    // A take-over asks again once no storage job runs: the start's question has its answer, and
    // a wipe that answer started has ended (with the mark it ran for gone).
    if (!storage.job_running() && take_wipe_resume_request()) {
        // Copied, not moved, so a later take-over can ask again. The request is taken only after
        // job_running() said no; the other order would use it up while a job runs and lose it.
        storage.wipe_resume_question = storage.resume_wipe;
    }
    if (storage.wipe_resume_question && !case_store.opening.is_running()) {
        // Asked only once the mirror has opened: whether this start replaced the case data is
        // known then, and a wipe must not race the first opening of the mirror.
        storage.wipe_resume_check = util::BackgroundJob<util::Result<bool>>::start(
            "cases-wipe-check", [ask = std::move(storage.wipe_resume_question)]() -> util::Result<bool> { return ask(); });
        // A moved-from std::function has an unspecified value. Were it not emptied here,
        // job_running() could stay true and the next frame could start a second check.
        storage.wipe_resume_question = nullptr;
    }
    if (!storage.wipe_resume_check.is_running()) return;
    auto answer = storage.wipe_resume_check.poll();
    if (!answer) return;
    // `*answer` is the Result and `**answer` the yes or no inside it. A failed check is only
    // logged and starts no wipe, the same as a no.
    if (!*answer) {
        util::logger("app").warn("{}", answer->error());
    } else if (**answer) {
        start_wipe_job(cs::WipeStart::Resume);
    }
}

void App::run_storage_switch(Frame&) {
    auto& request = requests.storage_switch_to;
    // One job at a time: the request waits until the running one has ended.
    if (!request || storage.job_running()) return;
    // Collected while the window is drawn and acted on at the end, so `*request` holds for the
    // whole frame. While it stays false, the next frame shows the same window again.
    bool close = false;
    if (*request == settings::CaseStorageMode::LocalOnly) {
        show_modal_window("storage-to-local", text("storage-to-local-title"), [&] {
            ImGui::Dummy({kWideColumn, 6});
            wrapped(text("storage-to-local-body"), kWideColumn);
            ImGui::Dummy({0, 8});
            wrapped(text("storage-to-local-warn"), kWideColumn, true);
            ImGui::Dummy({0, 12});
            if (ImGui::Button(text("storage-keep-in-cloud").c_str())) {
                choose_storage_mode(storage, settings::CaseStorageMode::LocalOnly, "storage-now-local");
                close = true;
            }
            ImGui::SameLine();
            const uint64_t mark = cs::sync_counts().last_network_failure_ms.load();
            // Worked out anew each frame, so the button comes back by itself. A failure noted at
            // 50,000 ms still disables it at 140,000 ms (90 s later) but no longer at 180,000 ms
            // (130 s later).
            const bool online = wipe_offered(mark, cs::failure_clock_ms());
            ImGui::BeginDisabled(!online);
            if (ImGui::Button(text("storage-wipe-cloud").c_str())) {
                // Deletes nothing yet: the wipe starts from finish_hydrate, once the download has
                // reported HydrateDone.
                start_hydrate_job();
                close = true;
            }
            ImGui::EndDisabled();
            // A disabled item normally reports no hover, so the flag is needed for the tooltip
            // that explains why the button is off.
            if (!online && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
                ImGui::SetTooltip("%s", text("storage-wipe-offline").c_str());
            }
            ImGui::SameLine();
            if (ImGui::Button(text("cancel").c_str())) close = true;
            ImGui::Dummy({0, 6});
            wrapped(text("storage-wipe-note"), kWideColumn, true);
            ImGui::Dummy({0, 4});
            if (viewport_key_pressed(ImGuiKey_Escape)) close = true;
        });
    } else {
        show_modal_window("storage-to-cloud", text("storage-to-cloud-title"), [&] {
            ImGui::Dummy({kWideColumn, 6});
            wrapped(text("storage-to-cloud-body"), kWideColumn);
            ImGui::Dummy({0, 12});
            if (ImGui::Button(text("storage-send-all").c_str())) {
                start_promote_job();
                close = true;
            }
            ImGui::SameLine();
            if (ImGui::Button(text("storage-only-new").c_str())) {
                // Changes the mode without starting the upload job; the hint appears only when the
                // save has succeeded.
                choose_storage_mode(storage, settings::CaseStorageMode::CloudSync, "storage-now-cloud");
                close = true;
            }
            ImGui::SameLine();
            if (ImGui::Button(text("cancel").c_str())) close = true;
            ImGui::Dummy({0, 4});
            if (viewport_key_pressed(ImGuiKey_Escape)) close = true;
        });
    }
    if (close) request.reset();
}

void App::poll_storage_jobs(Frame& f) {
    // The save's outcome is applied before those of the jobs, so when both arrive in one frame the
    // job's status line and notice are the ones that remain.
    if (auto chosen = poll_choice_save(storage)) apply(canvas, storage, *chosen);
    poll_wipe_resume();
    if (storage.promote_job) {
        // Not empty means either a report or a worker that ended without one. In the second case
        // `next.value` is none and promote_outcome makes the error message from it; the wipe below
        // works the same way.
        auto next = storage.promote_job->try_recv();
        if (!next.is_empty()) {
            storage.promote_job.reset();
            apply(canvas, storage, promote_outcome(next.value));
        }
    }
    if (storage.wipe_job) {
        auto next = storage.wipe_job->try_recv();
        if (!next.is_empty()) {
            storage.wipe_job.reset();
            apply(canvas, storage, wipe_outcome(next.value));
        }
    }
    if (!storage.hydrate_job) return;
    HydrateJob& job = *storage.hydrate_job;
    // Drained before the window is drawn, so the bar shows this frame's counts.
    std::optional<cs::HydrateReport> final_report = drain_hydrate(job);
    bool cancel = false;
    dim_main_window();
    show_modal_window("storage-hydrate", text("storage-hydrate-title"), [&] {
        ImGui::Dummy({kNarrowColumn, 6});
        if (job.total == 0) {
            wrapped(text("storage-hydrate-flushing"), kNarrowColumn);
        } else {
            wrapped(i18n::messages::tr_display("storage-hydrate-body", {{"done", job.done}, {"total", job.total}}),
                    kNarrowColumn);
        }
        ImGui::Dummy({0, 8});
        // A total of 0 means no count has come yet and must not be divided by; 3 of 12 gives 0.25.
        const float fraction = job.total == 0 ? 0.0f : static_cast<float>(job.done) / static_cast<float>(job.total);
        ImGui::ProgressBar(fraction, {kNarrowColumn, 0});
        ImGui::Dummy({0, 10});
        if (job.canceling) {
            wrapped(text("storage-hydrate-canceling"), kNarrowColumn, true);
        } else if (ImGui::Button(text("cancel").c_str())) {
            cancel = true;
        }
        if (viewport_key_pressed(ImGuiKey_Escape)) cancel = true;
    });
    if (cancel) {
        // Only asks the worker to stop. The window stays, with a text in place of the button,
        // until the final report arrives; a repeated Escape just stores true again.
        job.cancel_flag->store(true);
        job.canceling = true;
    }
    // Without user input no frame might follow, so one is requested to keep reading the channel
    // about five times a second.
    f.ctx.request_repaint_after(std::chrono::milliseconds(200));
    if (!final_report) return;
    // Ends the life of `job`, which refers into this optional; `final_report` is a separate object
    // and stays valid. Clearing first also means that a wipe started by finish_hydrate never
    // shares the state with a finished download.
    storage.hydrate_job.reset();
    finish_hydrate(*final_report);
}

// HydrateDone alone leads on to the deletion. Each other report ends the flow with a message, and
// the last branch also takes the failure drain_hydrate reports for a worker that vanished.
void App::finish_hydrate(const cs::HydrateReport& report) {
    if (std::holds_alternative<cs::HydrateDone>(report)) {
        // The wipe job saves the local-only mode itself, after marking the wipe as started.
        start_wipe_job(cs::WipeStart::Switch);
    } else if (std::holds_alternative<cs::HydrateCancelled>(report)) {
        canvas.set_hint("storage-hydrate-canceled");
    } else if (std::holds_alternative<cs::HydratePending>(report)) {
        storage.storage_notice = text("storage-hydrate-pending");
    } else {
        storage.storage_notice = text("storage-hydrate-failed");
    }
}

void App::run_storage_jobs(Frame& f) {
    // Polled first, so a notice set by a job that ended now is shown in this same frame.
    poll_storage_jobs(f);
    if (storage.storage_notice && info_window("storage-notice", *storage.storage_notice, true)) {
        storage.storage_notice.reset();
    }
    // This notice holds a message id that is translated on each frame, while `storage_notice`
    // holds finished text.
    if (case_state.remote_case_notice && info_window("remote-case", text(*case_state.remote_case_notice), false)) {
        case_state.remote_case_notice.reset();
    }
}

}  // namespace app
