/*
 * Holds the state transitions of the open-case browser: opening it, sending requests, and taking
 * in the lists and problems that come back. A request is left in its own optional field and also
 * in `last_request`, so it can be repeated; set_vehicles and set_problems then store the answer,
 * sort it and pick the page through `vehicle_open`. Code that changes `vehicles` here also raises
 * `vehicles_version`, because the search filter caches row positions under that number. A preset
 * opening runs in two steps: the list answer asks for the detail, and the detail answer expands
 * the right card.
 */
#include "ui/open_case/state.hpp"

#include <algorithm>
#include <unordered_set>

#include "cases/text_trim.hpp"
#include "ui/open_case/natural_order.hpp"
#include "ui/open_case/problem_order.hpp"
#include "util/rfc3339.hpp"

namespace ui {
namespace {

constexpr double kNoticeSeconds = 2.5;

// An answer with no rows is a load state of its own, so an empty result is told apart from a list
// that is ready to draw.
LoadState state_for(bool empty) { return empty ? LoadState::Empty : LoadState::Ready; }

// A form whose change the store refused stays open through every new showing of the problems
// (the mirror's copy, then the cloud's) with the text as last typed, until the user acts on it
// or its problem is gone.
void keep_unsaved_form(std::optional<ProblemForm>& unsaved, std::optional<ProblemForm>& form, bool& focus,
                       const std::unordered_set<std::string_view>& problem_ids) {
    // True when the form on screen is already the refused one. Only then is its text newer than
    // the kept copy, and only then does it hold the focus decision already made.
    const bool shown = unsaved && form && form->problem_id == unsaved->problem_id;
    if (shown) unsaved = std::move(form);
    form.reset();
    // Nothing was refused, or the problem is no longer listed. The form has been closed just
    // above, so a form without a refused change does not survive a new showing.
    if (!unsaved || !problem_ids.contains(unsaved->problem_id)) {
        unsaved.reset();
        return;
    }
    // A copy, not a move: `unsaved` must stay filled for the next showing.
    form = unsaved;
    // Focus is asked for only when the form newly appears; asking on each showing would pull the
    // focus back while the user is elsewhere.
    if (!shown) focus = true;
}

}  // namespace

void OpenCaseDialog::open_browser(const settings::Settings& s) {
    search.clear();
    vehicle_open = false;
    load_state = LoadState::Loading;
    // The browser offers only the two date sorts, so a stored plate sort is shown as creation
    // date. The settings themselves are not changed here.
    garage_sort = s.garage_sort == settings::GarageSort::Plate ? settings::GarageSort::CreatedAt : s.garage_sort;
    garage_sort_dir = s.garage_sort_dir;
    problem_sort = s.problem_sort;
    problem_sort_dir = s.problem_sort_dir;
    vehicles.clear();
    ++vehicles_version;
    problems.clear();
    vehicle = SelectedVehicle{};
    expanded_problems.clear();
    expanded_conclusions.clear();
    expanded_scanner_codes.clear();
    select_single = false;
    focus_diagnostic.reset();
    // A filled optional holding an empty plate is a request for all vehicles; a reset optional
    // would request nothing.
    vehicle_list_request = std::string{};
    listed_plate.clear();
    vehicle_detail_request.reset();
    open_request.reset();
    edit_request.reset();
    delete_diagnostic_request.reset();
    confirm_delete_diagnostic.reset();
    delete_vehicle_request.reset();
    confirm_delete_vehicle.reset();
    new_case_request.reset();
    status_request.reset();
    label_request.reset();
    label_edit.reset();
    resolve_edit.reset();
    unsaved_label.reset();
    unsaved_resolve.reset();
    focus_label_edit = false;
    focus_resolve_notes = false;
    last_request = browser_request::LoadVehicleList{};
    retry_at.reset();
    rate_limit_attempts = 0;
    open = true;
    focus_search = true;
}

// open_browser has to run first: it clears the search, `select_single`, `focus_diagnostic` and the
// requests, so presets made before it would be lost. The request for all vehicles that it leaves
// is then replaced by one for this plate.
void OpenCaseDialog::open_on_case(const settings::Settings& s, std::string_view plate, std::string case_uuid) {
    open_browser(s);
    search = std::string(cases::trim_white_space(plate));
    focus_search = false;
    vehicles.clear();
    ++vehicles_version;
    load_state = LoadState::Loading;
    select_single = true;
    focus_diagnostic = std::move(case_uuid);
    last_request = browser_request::LoadVehicleList{search};
    vehicle_list_request = search;
    // Equal to the trimmed search, so search_edited sees no difference until the user really
    // changes the text.
    listed_plate = search;
}

void OpenCaseDialog::search_edited() {
    // The comparison ignores outer white space: with "AB 12" listed, typing "AB 12 " loads
    // nothing. An empty `listed_plate` means the whole list is already held or on its way, and the
    // filter alone answers the search.
    if (listed_plate.empty() || cases::trim_white_space(search) == listed_plate) return;
    vehicles.clear();
    ++vehicles_version;
    // Without this, a whole list that happens to hold one vehicle would open that vehicle while
    // the user is still searching.
    select_single = false;
    start_request(browser_request::LoadVehicleList{});
}

void OpenCaseDialog::set_vehicles(std::vector<VehicleRow> rows) {
    retry_at.reset();
    rate_limit_attempts = 0;
    load_state = state_for(rows.empty());
    vehicles = std::move(rows);
    sort_vehicles();
    // The preset is used up by the first list that arrives, whether it holds none, one or several
    // vehicles, so later lists do not open a vehicle by themselves.
    const bool single = std::exchange(select_single, false);
    if (single && vehicles.size() == 1) {
        // The list is here but the detail is not, so the browser goes back to loading until
        // set_problems answers.
        load_state = LoadState::Loading;
        last_request = browser_request::LoadVehicleDetail{vehicles.front().id};
        vehicle_detail_request = vehicles.front().id;
    }
    vehicle_open = false;
}

void OpenCaseDialog::sort_vehicles() {
    const bool by_updated = garage_sort == settings::GarageSort::UpdatedAt;
    const bool desc = garage_sort_dir == settings::SortDir::Desc;
    // Dates compare as instants (texts with different offsets do not compare bytewise); an
    // absent or unreadable date counts as the earliest.
    struct Keyed {
        std::optional<util::UtcDateTime> at;
        VehicleRow* row;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(vehicles.size());
    for (VehicleRow& r : vehicles) {
        const auto& text = by_updated ? r.updated_at : r.created_at;
        std::optional<util::UtcDateTime> at;
        if (text) {
            // A text that does not parse leaves `at` empty, the same as a missing date.
            if (auto parsed = util::parse_rfc3339(*text)) at = *parsed;
        }
        keyed.push_back({at, &r});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        // An empty optional compares less than any date, so undated rows come first when ascending
        // and last when descending.
        if (a.at != b.at) return desc ? a.at > b.at : a.at < b.at;
        // Plates break ties in ascending order for both directions; `desc` turns only the dates
        // round.
        return open_case_dialog::natural_cmp(a.row->plate, b.row->plate) < 0;
    });
    // The sort moved only small keys pointing into `vehicles`. The rows are moved out once, in
    // final order, and `vehicles` must stay untouched until then or the pointers would dangle.
    std::vector<VehicleRow> sorted;
    sorted.reserve(vehicles.size());
    for (Keyed& k : keyed) sorted.push_back(std::move(*k.row));
    vehicles = std::move(sorted);
    ++vehicles_version;
}

void OpenCaseDialog::reload_vehicle() {
    // No vehicle has been opened, so there is nothing to ask for. Otherwise `load_state` is left
    // as it is, unlike in start_request, and the shown problems stay until the answer comes.
    if (vehicle.vehicle_id.empty()) return;
    last_request = browser_request::LoadVehicleDetail{vehicle.vehicle_id};
    vehicle_detail_request = vehicle.vehicle_id;
}

void OpenCaseDialog::show_notice(std::string text, double now) {
    // A notice shown at 10.0 ends at 12.5.
    notice = BrowserNotice{std::move(text), now + kNoticeSeconds};
}

void OpenCaseDialog::set_problems(VehicleProblems detail) {
    retry_at.reset();
    rate_limit_attempts = 0;
    vehicle = SelectedVehicle{std::move(detail.vehicle_id), std::move(detail.plate), std::move(detail.make),
                              std::move(detail.model), std::move(detail.owner)};
    load_state = state_for(detail.rows.empty());
    problems = std::move(detail.rows);
    open_case_dialog::sort_problems(problems, problem_sort, problem_sort_dir);

    // These sets hold views into the strings of `problems`. They are filled after the sort, which
    // moves the rows, and `problems` must not change again while they are in use.
    std::unordered_set<std::string_view> problem_ids;
    std::unordered_set<std::string_view> diagnostic_ids;
    for (const ProblemRow& p : problems) {
        problem_ids.insert(p.id);
        for (const DiagnosticRow& d : p.diagnostics) diagnostic_ids.insert(d.id);
    }
    // Ids still present keep their expansion across a reload; ids that are gone are dropped, so
    // the sets do not grow with stale entries.
    std::erase_if(expanded_problems, [&](const std::string& id) { return !problem_ids.contains(id); });
    std::erase_if(expanded_conclusions, [&](const std::string& id) { return !diagnostic_ids.contains(id); });
    std::erase_if(expanded_scanner_codes, [&](const std::string& id) { return !diagnostic_ids.contains(id); });

    // `focus_diagnostic` is not cleared here, so the card holding it is expanded again at each
    // showing while it stays set.
    if (focus_diagnostic) {
        auto holds_focus = [&](const ProblemRow& p) {
            // The focus is known to be set at this point, so a diagnostic without a client uuid
            // cannot match it.
            return std::ranges::any_of(p.diagnostics, [&](const DiagnosticRow& d) { return d.client_uuid == focus_diagnostic; });
        };
        if (auto it = std::ranges::find_if(problems, holds_focus); it != problems.end()) expanded_problems.insert(it->id);
    }
    if (problems.size() == 1) expanded_problems.insert(problems.front().id);
    keep_unsaved_form(unsaved_label, label_edit, focus_label_edit, problem_ids);
    keep_unsaved_form(unsaved_resolve, resolve_edit, focus_resolve_notes, problem_ids);
    // An open delete question belongs to the rows shown before, so it is withdrawn and has to be
    // asked again.
    confirm_delete_diagnostic.reset();
    confirm_delete_vehicle.reset();
    vehicle_open = true;
}

void OpenCaseDialog::start_request(BrowserRequest request) {
    retry_at.reset();
    rate_limit_attempts = 0;
    load_state = LoadState::Loading;
    // The request fields are copied from `request` here, before the move into `last_request` below
    // empties it.
    std::visit(
        [this](const auto& r) {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, browser_request::LoadVehicleList>) {
                vehicle_list_request = r.plate;
                listed_plate = r.plate;
            } else if constexpr (std::is_same_v<R, browser_request::LoadVehicleDetail>) {
                vehicle_detail_request = r.vehicle_id;
            } else if constexpr (std::is_same_v<R, browser_request::SetStatus>) {
                status_request = r;
            } else {
                // The only alternative left is SetLabel. A new type added to BrowserRequest would
                // land in this branch and fail to compile unless it converts to a label request.
                label_request = r;
            }
        },
        request);
    last_request = std::move(request);
}

}  // namespace ui
