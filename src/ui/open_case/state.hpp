#pragma once
// The open-case browser's state: its window, pages, load state and notice, the user's view
// choices, and the requests it hands to the case operations. The browser never reads the case
// store or the network: the frame loop takes each request field once per frame and answers
// through set_vehicles, set_problems, reload_vehicle and show_notice.
//
// Instants (`until`, `retry_at`, `now`) are seconds on the frame loop's monotonic input clock.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "settings/settings.hpp"
#include "ui/open_case/rows.hpp"
#include "ui/open_case/vehicle_filter.hpp"

namespace ui {

enum class LoadState : uint8_t { Ready = 0, Loading = 1, Empty = 2, Error = 3, Offline = 4, RateLimited = 5 };

struct BrowserNotice {
    std::string text;
    double until = 0.0;
};

struct SelectedVehicle {
    std::string vehicle_id;
    std::string plate;
    std::optional<std::string> make;
    std::optional<std::string> model;
    std::optional<std::string> owner;

    friend bool operator==(const SelectedVehicle&, const SelectedVehicle&) = default;
};

struct VehicleDeleteRequest {
    std::string vehicle_id;
    std::string plate;  // as shown in the row

    friend bool operator==(const VehicleDeleteRequest&, const VehicleDeleteRequest&) = default;
};

struct VehicleEditRequest {
    std::string vehicle_id;
    std::string plate;
    std::string make;
    std::string model;
    std::string owner;
    std::vector<std::string> other_plates;  // normalised plates of every other row

    friend bool operator==(const VehicleEditRequest&, const VehicleEditRequest&) = default;
};

struct NewCaseRequest {
    std::string plate;
    std::optional<std::string> problem_id;  // client uuid of the problem to continue; none: a new problem
    std::optional<std::string> problem_label;
    std::optional<std::string> make;
    std::optional<std::string> model;
    std::optional<std::string> owner;

    friend bool operator==(const NewCaseRequest&, const NewCaseRequest&) = default;
};

struct ProblemStatusRequest {
    std::string problem_id;
    std::string status;  // "open" or "resolved"
    std::string notes;

    friend bool operator==(const ProblemStatusRequest&, const ProblemStatusRequest&) = default;
};

struct ProblemLabelRequest {
    std::string problem_id;
    std::string label;

    friend bool operator==(const ProblemLabelRequest&, const ProblemLabelRequest&) = default;
};

// The last load or change request, repeated after a rate-limit wait.
namespace browser_request {
struct LoadVehicleList {
    std::string plate;  // empty: all vehicles
    friend bool operator==(const LoadVehicleList&, const LoadVehicleList&) = default;
};
struct LoadVehicleDetail {
    std::string vehicle_id;
    friend bool operator==(const LoadVehicleDetail&, const LoadVehicleDetail&) = default;
};
using SetStatus = ProblemStatusRequest;
using SetLabel = ProblemLabelRequest;
}  // namespace browser_request

using BrowserRequest = std::variant<browser_request::LoadVehicleList, browser_request::LoadVehicleDetail,
                                    browser_request::SetStatus, browser_request::SetLabel>;

// The one outcome a frame of the problem view may leave; indices point into `problems`.
namespace browser_action {
struct ToggleProblem { size_t index = 0; };
struct ContinueProblem { size_t index = 0; };
struct OpenDiagnostic { std::string id; };
struct EditDiagnostic { std::string id; };
struct ToggleConclusion { std::string id; };
struct ToggleScannerCodes { std::string id; };
struct AskDeleteDiagnostic { std::string id; };
struct DeleteDiagnostic { std::string id; };
struct CancelDeleteDiagnostic {};
struct SetStatus { std::string problem_id; std::string status; std::string notes; };
struct StartEditLabel { size_t index = 0; };
struct CancelEditLabel {};
struct SaveLabel { std::string problem_id; std::string label; };
struct StartResolve { size_t index = 0; };
struct CancelResolve {};
struct Resolve { std::string problem_id; std::string notes; };
}  // namespace browser_action

using BrowserAction =
    std::variant<browser_action::ToggleProblem, browser_action::ContinueProblem, browser_action::OpenDiagnostic,
                 browser_action::EditDiagnostic, browser_action::ToggleConclusion, browser_action::ToggleScannerCodes,
                 browser_action::AskDeleteDiagnostic, browser_action::DeleteDiagnostic,
                 browser_action::CancelDeleteDiagnostic, browser_action::SetStatus, browser_action::StartEditLabel,
                 browser_action::CancelEditLabel, browser_action::SaveLabel, browser_action::StartResolve,
                 browser_action::CancelResolve, browser_action::Resolve>;

// An inline form of one problem card: the problem it edits (by id, so that a re-sort of the
// cards keeps it on its problem) and the text typed so far.
struct ProblemForm {
    std::string problem_id;
    std::string text;
    friend bool operator==(const ProblemForm&, const ProblemForm&) = default;
};

struct OpenCaseDialog {
    bool open = false;
    LoadState load_state = LoadState::Ready;
    std::optional<BrowserNotice> notice;
    std::string search;
    bool focus_search = false;

    std::vector<VehicleRow> vehicles;
    // Changes with every change of `vehicles`; the filter's cache is kept under it.
    uint64_t vehicles_version = 0;
    open_case_dialog::VehicleFilter vehicle_filter;
    settings::GarageSort garage_sort = settings::GarageSort::CreatedAt;  // UpdatedAt or CreatedAt
    settings::SortDir garage_sort_dir = settings::SortDir::Asc;
    bool select_single = false;
    std::optional<std::string> confirm_delete_vehicle;

    bool vehicle_open = false;
    SelectedVehicle vehicle;
    std::vector<ProblemRow> problems;
    settings::ProblemSort problem_sort = settings::ProblemSort::CreatedAt;
    settings::SortDir problem_sort_dir = settings::SortDir::Asc;
    bool include_resolved = false;
    std::set<std::string> expanded_problems;
    std::set<std::string> expanded_conclusions;
    std::set<std::string> expanded_scanner_codes;
    std::optional<std::string> focus_diagnostic;  // client uuid
    std::optional<ProblemForm> label_edit;
    bool focus_label_edit = false;
    std::optional<ProblemForm> resolve_edit;
    bool focus_resolve_notes = false;
    // A label or resolution the store refused: its form opens again with the text typed when
    // the vehicle's problems are shown again, and stays open through later showings until the
    // user acts on it.
    std::optional<ProblemForm> unsaved_label;
    std::optional<ProblemForm> unsaved_resolve;
    // Asked with a problem's id before its label or resolution form opens: false leaves the form
    // closed (the host says why). Unset: every problem's forms open.
    std::function<bool(const std::string& problem_id)> may_edit_problem;
    std::optional<std::string> confirm_delete_diagnostic;

    // Requests, taken by the frame loop once per frame.
    std::optional<std::string> vehicle_list_request;  // plate filter; empty: all vehicles
    // The plate the shown vehicle list was asked for; empty: the whole list.
    std::string listed_plate;
    std::optional<std::string> vehicle_detail_request;
    std::optional<std::string> open_request;
    std::optional<std::string> edit_request;
    std::optional<std::string> delete_diagnostic_request;
    std::optional<VehicleDeleteRequest> delete_vehicle_request;
    std::optional<VehicleEditRequest> edit_vehicle_request;
    std::optional<NewCaseRequest> new_case_request;
    bool new_blank_case = false;
    std::optional<ProblemStatusRequest> status_request;
    std::optional<ProblemLabelRequest> label_request;

    std::optional<BrowserRequest> last_request;
    std::optional<double> retry_at;
    uint32_t rate_limit_attempts = 0;

    // Resets the browser and shows it: all vehicles requested, sort choices from the settings,
    // the notice and the include-resolved choice kept. (The field `open` says whether it shows.)
    void open_browser(const settings::Settings& s);
    // Opens the browser preset on the open case's vehicle: its plate searched, its only vehicle
    // opened at once, and the case's diagnostic revealed.
    void open_on_case(const settings::Settings& s, std::string_view plate, std::string case_uuid);
    // After the search box: a list asked for one plate (the open diagnostic's) cannot answer
    // another search, so once the search differs from that plate the whole list is asked for
    // and the search filters it.
    void search_edited();
    // A loaded vehicle list: sorted, shown as the vehicle list page.
    void set_vehicles(std::vector<VehicleRow> rows);
    // Sorts `vehicles` by the garage sort, ties by the natural order of plates.
    void sort_vehicles();
    // Asks again for the opened vehicle's problems.
    void reload_vehicle();
    // A transient message for 2.5 s, replacing any notice shown.
    void show_notice(std::string text, double now);
    // A loaded vehicle detail: shown as the vehicle view.
    void set_problems(VehicleProblems detail);
    // A new load or change request of the user: the rate-limit wait reset, shown as loading,
    // the request field and `last_request` set.
    void start_request(BrowserRequest request);
};

}  // namespace ui
