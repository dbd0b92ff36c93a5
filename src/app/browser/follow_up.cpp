// Where the case handlers meet the open-case browser: its edit and deletion requests taken once
// per frame in their fixed order, and the handlers' answers handed back to it (its vehicle list
// loaded again, its opened vehicle reloaded, its notice).

#include "app/app.hpp"
#include "cases/text_trim.hpp"

namespace app {

void App::serve_browser_edits(Frame& f) {
    ui::OpenCaseDialog& b = open_case_dialog;
    const double now = f.input.time;
    // The outcome is taken after this frame was drawn: the next frame shows it. A refused change
    // still ends the browser's wait: the problems are shown again as they are.
    if (poll_browser_edits(now)) f.ctx.request_repaint();
    if (auto r = std::exchange(b.status_request, std::nullopt)) {
        (void)change_problem_status(r->problem_id, r->status, r->notes);
    }
    if (auto r = std::exchange(b.label_request, std::nullopt)) (void)change_problem_label(r->problem_id, r->label);
    if (auto r = std::exchange(b.edit_vehicle_request, std::nullopt)) {
        (void)open_vehicle_editor(std::move(r->vehicle_id), r->plate, std::move(r->make), std::move(r->model),
                                  std::move(r->owner), std::move(r->other_plates));
    }
    poll_vehicle_plates();
    if (auto edited = std::exchange(dialogs.edit_vehicle.result, std::nullopt)) {
        apply_edited_vehicle(*edited);
    }
    if (auto id = std::exchange(b.edit_request, std::nullopt)) (void)edit_request(*id);
    if (auto id = std::exchange(b.delete_diagnostic_request, std::nullopt)) delete_diagnostic(std::move(*id));
    if (auto r = std::exchange(b.delete_vehicle_request, std::nullopt)) {
        delete_vehicle(std::move(r->vehicle_id), std::move(r->plate));
    }
    // A diagnostic's edit form takes the browser's place.
    if (std::exchange(requests.close_case_browser, false)) b.open = false;
}

void App::browser_follow_up(BrowserFollowUp follow_up, double now) {
    ui::OpenCaseDialog& b = open_case_dialog;
    if (follow_up.reload_vehicle) b.reload_vehicle();
    // The vehicle list is loaded again the way the browser loads it, with its search.
    if (follow_up.reload_list || follow_up.vehicles) b.start_request(ui::browser_request::LoadVehicleList{browser_search()});
    if (follow_up.notice) b.show_notice(std::move(*follow_up.notice), now);
}

std::string App::browser_search() const {
    return std::string(cases::trim_white_space(open_case_dialog.search));
}

}  // namespace app
