// The open-case browser's requests in the frame: showing it, loading the vehicle list and a
// vehicle's problems, and the new diagnostics it asks for (part of the case operations).

#include <algorithm>

#include "app/app.hpp"
#include "app/browser/jobs.hpp"
#include "app/browser/rows.hpp"
#include "settings/storage_mode.hpp"
#include "settings/store.hpp"
#include "util/logging.hpp"

namespace app {

namespace {

bool is_local(std::string_view id) { return id.size() >= 6 && id.starts_with("local-"); }

// A vehicle with no problems known here, named as its row of the list names it.
ui::VehicleProblems no_problems(const std::vector<ui::VehicleRow>& rows, std::string id) {
    ui::VehicleProblems v;
    if (auto row = std::ranges::find(rows, id, &ui::VehicleRow::id); row != rows.end()) {
        v.plate = row->plate;
        if (!row->make.empty()) v.make = row->make;
        if (!row->model.empty()) v.model = row->model;
        if (!row->owner.empty()) v.owner = row->owner;
    }
    v.vehicle_id = std::move(id);
    return v;
}

}  // namespace

void App::serve_browser_requests(Frame& f) {
    ui::OpenCaseDialog& browser = open_case_dialog;
    CaseWorker& worker = case_state.worker;
    ui::SaveCaseDialog& form = dialogs.save_case;

    // Vehicle list: the answer comes through the case worker.
    if (auto search = std::exchange(browser.vehicle_list_request, std::nullopt)) {
        spawn_vehicle_list_job(worker.tx, {++worker.browser_generation, std::move(*search), case_store.mirror,
                                           settings::local_only_storage_now()});
    }

    // Vehicle detail: the mirror's copy as soon as a worker has read it, then the cloud's unless
    // the vehicle is local or the storage is local-only (nothing leaves the machine: the mirror's
    // copy is all there is). A newer load of the browser makes the copy stale.
    if (auto read = case_state.vehicle_detail_read.job.poll()) {
        MirrorDetailRead& r = case_state.vehicle_detail_read;
        std::optional<cases::VehicleDetail> cached;
        if (*read) {
            cached = std::move(**read);
        } else {
            util::logger("app::cases").warn("vehicle detail from the mirror: {}", read->error());
        }
        if (r.generation == worker.browser_generation) {
            const bool shown_locally = cached.has_value();
            if (cached) browser.set_problems(problem_rows(std::move(*cached)));
            if (settings::local_only_storage_now()) {
                if (!shown_locally) browser.set_problems(no_problems(browser.vehicles, std::move(r.vehicle_id)));
            } else if (!(shown_locally && is_local(r.vehicle_id))) {
                spawn_vehicle_detail_job(worker.tx, {r.generation, std::move(r.vehicle_id), case_store.mirror,
                                                     shown_locally});
            }
            f.ctx.request_repaint();
        }
    }
    if (auto id = std::exchange(browser.vehicle_detail_request, std::nullopt)) {
        case_state.vehicle_detail_read =
            start_mirror_detail_read(++worker.browser_generation, std::move(*id), case_store.mirror);
    }

    // A new diagnostic without a vehicle: the save form, and a new case once it is confirmed.
    if (std::exchange(browser.new_blank_case, false)) {
        form.reset();
        form.from_browser = true;
        case_state.new_case_on_save = true;
    }

    // A new diagnostic on a vehicle or one of its problems, on a blank canvas.
    if (auto r = std::exchange(browser.new_case_request, std::nullopt)) {
        case_state.current_case.reset();
        canvas.push_undo();
        canvas.drawing_state = elements::DrawingState::empty();
        canvas.active_tool = interaction::ActiveTool::None;
        canvas.canvas_input = interaction::CanvasInputState{};
        case_state.drawing_saved(canvas.drawing_state.content_hash());
        ui::capture_strip::clear_thumbnail_cache(capture.strip);
        panel.background.set_source(std::nullopt);
        if (r->problem_id) {
            form.prefill_problem(std::move(r->plate), std::move(r->make), std::move(r->model), std::move(r->owner),
                                 std::move(r->problem_id), std::move(r->problem_label));
        } else {
            form.prefill_vehicle(std::move(r->plate), std::move(r->make), std::move(r->model), std::move(r->owner));
        }
    }

    // Opening a diagnostic goes through the open requests (this window, or the question where).
    if (auto id = std::exchange(browser.open_request, std::nullopt)) requests.open_diagnostic = std::move(*id);
}

}  // namespace app
