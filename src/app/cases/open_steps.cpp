// Opening a diagnostic in this window, and the frame's pass over the case worker's results.

#include "app/app.hpp"
#include "app/browser/edits.hpp"
#include "app/browser/open_case_window.hpp"
#include "app/browser/results.hpp"
#include "app/cases/open.hpp"
#include "app/cases/save_form_lookup.hpp"
#include "app/cases/worker.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/kick_all_drains.hpp"
#include "cases/sync/outbox_owner.hpp"
#include "settings/storage_mode.hpp"
#include "util/background_job.hpp"
#include "util/logging.hpp"

namespace app {

namespace {

// How long the canvas shows the loading overlay while an opened case's backdrop is on its way.
constexpr double kBackdropWait = 8.0;

// Runs the body on a detached thread. Nobody waits for it, so a body must own what it uses and
// report back through a channel. A thread that did not start is skipped silently.
void start_thread(std::string name, std::function<void()> body) {
    std::thread t = util::spawn_named(std::move(name), std::move(body));
    if (t.joinable()) t.detach();
}

}  // namespace

// Starts the open and returns at once; poll_mirror_reads picks up the answer in a later frame and
// calls finish_open.
void App::open_case(std::string id) {
    canvas.set_hint("open-case-loading");
    CaseWorker& worker = case_state.worker;
    // The new generation makes earlier opens stale: after a step from 4 to 5, a refresh still
    // carrying 4 no longer matches. Assigning open_read also drops a read that is still pending.
    worker.open_read = start_cached_case_read(case_store.mirror, std::move(id), ++worker.open_generation);
}

// A record found in the mirror is shown immediately and then refreshed from the cloud. Without one
// the cloud has to supply it, so when the cloud is not allowed the open ends with the failure
// hint. The cloud's answer arrives through poll_cases_worker.
void App::finish_open(CachedCaseRead read, std::optional<cases::CaseDetail> detail, double now) {
    // The threads below get copies of the sender and the mirror pointer, so they do not touch App
    // from outside the frame.
    auto tx = case_state.worker.tx;
    auto mirror = case_store.mirror;
    const uint64_t generation = read.generation;
    if (detail) {
        // Hash and uuid describe the record just put on the canvas and go along with the refresh
        // request; both are read before the detail leaves scope.
        const uint64_t hash = detail->content_hash();
        std::string client_uuid = detail->client_uuid;
        apply_loaded_case(*detail, now);
        // Local-only storage never asks the cloud.
        if (is_local_id(read.id) || !cloud_allowed()) return;
        start_thread("cases-read", [tx, mirror, id = std::move(read.id), generation, hash, client_uuid]() mutable {
            cases::sync::refresh_case_job(tx, mirror, std::move(id), generation, hash, std::move(client_uuid));
        });
        return;
    }
    if (!cloud_allowed()) {
        canvas.set_hint("open-case-load-failed");
        return;
    }
    start_thread("cases-read", [tx, mirror, id = std::move(read.id), generation]() mutable {
        cases::sync::fetch_case_job(tx, mirror, std::move(id), generation);
    });
}

// Replaces the window's case, drawing and backdrop with those of the record. Cached opens and
// cloud results both end here, on the frame's thread. The drawing is settled before its hash is
// taken as the saved state at the end.
void App::apply_loaded_case(const cases::CaseDetail& detail, double now) {
    // Cleared first, so that a case without a server id does not inherit that of the case before
    // it.
    case_state.opened_server_id.reset();
    if (!detail.external_id.empty()) {
        case_state.opened_server_id.emplace(detail.client_uuid, detail.external_id);
        // The delivered record is a file and the drains do network work: both off the frame. Media
        // queued for the case go now that its server id is known, in either storage mode (only
        // what was queued before a switch to local-only storage waits).
        start_thread("cases-media-drain-open", [uuid = detail.client_uuid, external = detail.external_id] {
            cases::sync::mark_case_delivered(uuid, external);
            // Comes after the delivered mark, so the drains find the server id recorded. A process
            // that does not own the outboxes leaves the sending to the one that does.
            if (cases::sync::owns_outboxes()) cases::sync::kick_all_drains();
        });
    }
    CurrentCase opened = current_case_from_detail(detail);
    // Has to come before the drawing is replaced, so that undo leads back to the previous one.
    canvas.push_undo();
    canvas.drawing_state = loaded_drawing(detail);
    canvas.drawing_state.reposition_vertical_markers();
    // A fresh input state and no tool keep a half-finished gesture on the old drawing from
    // continuing on the new one.
    canvas.canvas_input = interaction::CanvasInputState{};
    canvas.active_tool = interaction::ActiveTool::None;
    ui::capture_strip::clear_thumbnail_cache(capture.strip);
    panel.background.reset();
    std::optional<std::string> backdrop;
    // The backdrop is that of the last screenshot capture. If that one has no background, earlier
    // captures are not searched.
    if (!opened.captures.empty()) backdrop = opened.captures.back().background_media_uuid;
    panel.background.set_source(backdrop);
    if (backdrop) {
        // Opened at time 100, the overlay may wait for the backdrop until 108. Without a backdrop
        // the limit is cleared, so that one left from an earlier case does not apply.
        panel.backdrop_loading_until = now + kBackdropWait;
    } else {
        panel.backdrop_loading_until.reset();
    }
    case_state.current_case = std::move(opened);
    // The hash is of the drawing after its markers were repositioned; taken earlier, that
    // adjustment could make the case look edited straight after opening.
    case_state.drawing_saved(canvas.drawing_state.content_hash());
    canvas.set_hint("open-case-loaded");
}

void App::start_plate_lookup(std::string plate) {
    CaseWorker& worker = case_state.worker;
    // Each lookup gets a new request number, which later cloud answers are compared with, so
    // results for a plate typed earlier do not fill the form.
    worker.plate_read = start_plate_read(case_store.mirror, std::move(plate), ++worker.plate_request);
}

void App::finish_plate_lookup(PlateRead read, PlateMatch match) {
    ui::SaveCaseDialog& form = dialogs.save_case;
    // A plate unknown to the mirror leaves the form as it is, and the cloud is still asked below
    // if allowed.
    if (match.vehicle) {
        form.apply_vehicle_lookup(match.vehicle->vehicle_make, match.vehicle->vehicle_model, match.vehicle->owner_name);
        if (match.problems) form.set_problem_choices(problem_choices(*match.problems));
    }
    // The cloud's vehicle list joins after the mirror's answer; local-only storage never asks it.
    if (settings::local_only_storage_now()) return;
    // The request number travels with the job and comes back in its message, where
    // poll_cases_worker matches it against the current one.
    start_thread("cases-read", [tx = case_state.worker.tx, plate = std::move(read.plate), request = read.request]() mutable {
        cases::sync::vehicle_lookup_job(tx, std::move(plate), request);
    });
}

// The mirror's answers to an open, an edit and a plate lookup, once read. A read that failed
// counts as the mirror holding nothing; its error is logged.
void App::poll_mirror_reads(Frame& f) {
    CaseWorker& worker = case_state.worker;
    // Shared handling for the reads below: skip if none is pending, leave it for the next frame if
    // it has no answer yet, otherwise hand the result to `finish`.
    auto take = [&]<class T>(std::optional<T>& pending, auto finish) {
        if (!pending) return;
        auto answer = pending->job.poll();
        if (!answer) return;
        // The slot is emptied before `finish` runs, so a new read started from there is not wiped
        // out afterwards.
        T read = std::move(*std::exchange(pending, std::nullopt));
        using Value = std::remove_cvref_t<decltype(**answer)>;
        if (!*answer) util::logger("app::cases").warn("mirror read: {}", answer->error());
        // A failed read passes a default value, an empty detail or a match without a vehicle, so
        // the finish functions need no error path of their own.
        finish(std::move(read), *answer ? std::move(**answer) : Value{});
        f.ctx.request_repaint();
    };
    take(worker.open_read, [&](CachedCaseRead read, std::optional<cases::CaseDetail> detail) {
        finish_open(std::move(read), std::move(detail), f.input.time);
    });
    take(worker.edit_read, [&](CachedCaseRead read, std::optional<cases::CaseDetail> detail) {
        finish_edit(std::move(read), std::move(detail));
    });
    take(worker.plate_read, [&](PlateRead read, PlateMatch match) { finish_plate_lookup(std::move(read), std::move(match)); });
    // When the store no longer has the case, or the read failed, the open case stays unchanged.
    take(worker.follow_read, [&](FollowRead read, std::optional<cases::CaseDetail> detail) {
        if (detail) change_ended(read.case_uuid, detail, read.as_of);
    });
}

// Handles the requests to open a diagnostic, wherever they come from. Taking each one with
// exchange clears it, so it is served once and not again in the next frame.
void App::serve_open_requests() {
    if (auto id = std::exchange(requests.open_diagnostic, std::nullopt)) {
        // Opening here would replace a case or an unsaved drawing, so the user is asked first; an
        // idle window opens it directly.
        if (case_state.current_case || case_state.drawing_dirty) {
            dialogs.open_target.ask(std::move(*id));
        } else {
            open_case(std::move(*id));
        }
    }
    if (auto answer = std::exchange(dialogs.open_target.answer, std::nullopt)) {
        if (answer->new_window) {
            if (auto started = open_case_in_new_window(answer->diagnostic_id); !started) {
                util::logger("app").warn("new window not started: {}", started.error());
                canvas.set_hint("open-case-load-failed");
            }
        } else {
            open_case(std::move(answer->diagnostic_id));
        }
    }
    // Cancelling the question leads back to the case browser.
    if (std::exchange(dialogs.open_target.cancelled, false)) requests.open_case_browser = true;
    // The command line's diagnostic, once the mirror has opened (a read before would find nothing).
    if (startup.pending_open_case && !case_store.opening.is_running()) {
        open_case(*std::exchange(startup.pending_open_case, std::nullopt));
    }
}

// Empties the worker's queue in one frame and routes each message by its type. Results for the
// canvas are first judged against the current open case and come back as an outcome, which is
// applied at the end of the loop body; results for the dialogs go straight to them.
void App::poll_cases_worker(Frame& f) {
    namespace cs = cases::sync;
    CaseWorker& worker = case_state.worker;
    bool applied = false;
    for (;;) {
        auto next = worker.rx.try_recv();
        if (!next.has_value()) break;
        applied = true;
        cs::CaseUiMessage message = std::move(*next.value);
        // Built anew for each message, because applying the previous one may have changed the
        // current case and the dirty flag. It points into current_case, so it must not be used
        // after apply_loaded_case.
        const OpenCaseView view{worker.open_generation,
                                case_state.current_case ? &case_state.current_case->case_uuid : nullptr,
                                case_state.drawing_dirty, worker.edited_open};
        CaseResultOutcome outcome;
        if (auto* fetched = std::get_if<cs::CaseDetailMessage>(&message)) {
            outcome = case_fetched_outcome(std::move(*fetched), view);
        } else if (auto* refreshed = std::get_if<cs::CaseRefreshMessage>(&message)) {
            // What the refresh filed, when the canvas does not take it whole, reaches the open case
            // through the store.
            const bool filed = refreshed->generation == worker.open_generation && refreshed->result;
            outcome = case_refreshed_outcome(std::move(*refreshed), view);
            if (filed && !outcome.apply) follow_store();
        } else if (auto* lookup = std::get_if<cs::VehicleLookupMessage>(&message)) {
            // A match fills the vehicle fields and starts a second job for that vehicle's
            // problems, under the same request number.
            if (auto vehicle = plate_lookup_match(std::move(*lookup), worker.plate_request)) {
                dialogs.save_case.apply_vehicle_lookup(vehicle->vehicle_make, vehicle->vehicle_model,
                                                       vehicle->owner_name);
                start_thread("cases-read", [tx = worker.tx, id = vehicle->external_id, r = worker.plate_request]() mutable {
                    cs::vehicle_problems_job(tx, std::move(id), r);
                });
            }
        } else if (auto* edit = std::get_if<cs::EditCaseMessage>(&message)) {
            apply_edit_fetch(std::move(*edit));
        } else if (auto* problems = std::get_if<cs::VehicleProblemsMessage>(&message)) {
            // If another plate was looked up meanwhile, say request 7 after this one's 6, the list
            // is dropped; a failed fetch leaves the current choices in place.
            if (problems->request == worker.plate_request && problems->result) {
                dialogs.save_case.set_problem_choices(problem_choices(problems->result->problems));
            }
        } else if (auto* list = std::get_if<cs::VehicleListResultMessage>(&message)) {
            // The browser has a generation of its own, separate from that of opening a case, so
            // the two do not make each other's results stale.
            apply_vehicle_list_result(open_case_dialog, std::move(*list), worker.browser_generation, f.input.time);
        } else if (auto* detail = std::get_if<cs::VehicleDetailLoadedMessage>(&message)) {
            // The detail was filed into the store, the open case's diagnostic with it.
            if (detail->result) follow_store();
            apply_vehicle_detail_result(open_case_dialog, std::move(*detail), worker.browser_generation, f.input.time);
        }
        if (outcome.apply) apply_loaded_case(*outcome.apply, f.input.time);
        // Set after the case is applied, because apply_loaded_case sets a hint itself and the
        // outcome's has to win.
        if (outcome.hint) canvas.set_hint(*outcome.hint);
    }
    // One repaint covers the whole batch, however many messages it held.
    if (applied) f.ctx.request_repaint();
}

}  // namespace app
