/*
 * Draws the browser frame by frame from OpenCaseDialog and turns clicks into changes of that
 * state. The body shows the notice and the header row, then the vehicle list or the open vehicle's
 * problems, and status_line takes the page's place while the load state has something to say. The
 * lists hand back an outcome or action that is applied only after their child window has ended, so
 * no row changes while it is being drawn. Work for others is left in request fields or given to
 * start_request, and clearing `open` closes the browser.
 */
#include "ui/open_case/window.hpp"

#include <algorithm>

#include "cases/text_trim.hpp"
#include "ui/open_case/look.hpp"
#include "ui/open_case/problem_view.hpp"
#include "ui/open_case/vehicle_list.hpp"
#include "ui/widgets/dialog_layout.hpp"

namespace ui::open_case_dialog {

namespace {

// Merges several lambdas into one visitor. The using-declaration puts all their call operators in
// one overload set, so std::visit picks by the alternative's type, and an alternative that no
// lambda accepts does not compile.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

// The erase reports how many entries it removed, so it doubles as the lookup: 1 means the id was
// there and is now gone, 0 means it has to be added.
void toggle(std::set<std::string>& set, const std::string& id) {
    if (!set.erase(id)) set.insert(id);
}

// Actions carry a row position, which may no longer exist: index 3 of three rows gives null, and
// callers must test for it. The pointer aims into `problems` and is good only until that vector
// changes.
const ProblemRow* problem_at(const OpenCaseDialog& d, size_t index) {
    return index < d.problems.size() ? &d.problems[index] : nullptr;
}

// The sort and search rows come before the status check, so they stay usable while a list loads or
// after it failed.
void vehicle_list_page(OpenCaseDialog& d, double now) {
    sort_row(d);
    space(16.0f);
    search_row(d.search, d.focus_search);
    // Runs every frame, edited or not, and ahead of the early return, so text typed during a load
    // is seen too.
    d.search_edited();
    space(8.0f);
    if (status_line(d.load_state)) return;
    std::optional<VehicleOutcome> outcome;
    if (ImGui::BeginChild("##vehicles", ImVec2(0, 0), false)) {
        // The rows are positions in `vehicles`, held by reference. They are used up inside this
        // block, before an outcome can change the vehicles.
        const std::vector<size_t>& rows = d.vehicle_filter.rows(d.vehicles, d.vehicles_version, d.search);
        outcome = vehicle_list(d.vehicles, rows, d.confirm_delete_vehicle).outcome;
    }
    // ImGui wants EndChild even when BeginChild returned false, so it stays outside the if.
    ImGui::EndChild();
    if (outcome) apply_vehicle_outcome(d, std::move(*outcome), now);
}

void vehicle_view(OpenCaseDialog& d) {
    if (status_line(d.load_state)) return;
    problem_toolbar(d);
    space(8.0f);
    // With resolved problems hidden and none open, the list would be blank, so one line of text
    // replaces it. Two resolved problems give that line while `include_resolved` is false and the
    // list once it is true.
    const bool any_open = std::ranges::any_of(d.problems, [](const ProblemRow& p) { return p.status == "open"; });
    if (!d.include_resolved && !any_open) {
        space(8.0f);
        ImGui::TextUnformatted(text("open-problem-none-open").c_str());
        return;
    }
    std::optional<BrowserAction> action;
    if (ImGui::BeginChild("##problems", ImVec2(0, 0), false)) problem_list(d, action);
    ImGui::EndChild();
    if (action) apply_action(d, std::move(*action));
}

}  // namespace

// Repeats a rate-limited request once its wait is over, and does nothing unless the browser is
// open, in that state and has a retry time.
void check_retry(OpenCaseDialog& d, double now, BrowserFrame& frame) {
    if (!d.open || d.load_state != LoadState::RateLimited || !d.retry_at) return;
    if (now < *d.retry_at) {
        // Without input no frame might be drawn when the wait ends, so the host is asked for one.
        // At 100 with a retry time of 130, that is 130.
        frame.repaint_at = *d.retry_at;
        return;
    }
    // Clearing the time and leaving RateLimited makes the repeat happen once, because the next
    // call stops at the first test.
    d.retry_at.reset();
    d.load_state = LoadState::Loading;
    // With no request on record, the list is asked for again using the trimmed search text.
    if (!d.last_request) {
        d.vehicle_list_request = std::string(cases::trim_white_space(d.search));
        d.listed_plate = *d.vehicle_list_request;
        return;
    }
    std::visit(Overloaded{
                   [&](const browser_request::LoadVehicleList& r) {
                       // The old rows go before the repeated load. The version must move with
                       // every change of `vehicles`, because the filter is given it together with
                       // the vector.
                       d.vehicles.clear();
                       ++d.vehicles_version;
                       // The plate comes from the refused request, not from the search box, whose
                       // text may have changed during the wait.
                       d.vehicle_list_request = r.plate;
                       d.listed_plate = r.plate;
                   },
                   [&](const browser_request::LoadVehicleDetail& r) { d.vehicle_detail_request = r.vehicle_id; },
                   [&](const browser_request::SetStatus& r) { d.status_request = r; },
                   [&](const browser_request::SetLabel& r) { d.label_request = r; },
               },
               *d.last_request);
}

// True tells the caller that the line stands in for the page and nothing more is to be drawn.
bool status_line(LoadState state) {
    switch (state) {
        case LoadState::Ready:
            return false;
        case LoadState::Loading:
            searching_indicator();
            return true;
        case LoadState::Empty:
            ImGui::TextUnformatted(text("open-case-empty").c_str());
            return true;
        case LoadState::Error:
            // The text goes through "%s" because a percent sign in a translation would otherwise
            // be read as a format.
            ImGui::TextColored(ImVec4(1, 0, 0, 1), "%s", text("open-case-error").c_str());
            return true;
        case LoadState::Offline:
            ImGui::TextColored(ImColor(200, 140, 60), "%s", text("open-case-offline").c_str());
            return true;
        case LoadState::RateLimited:
            ImGui::TextColored(ImColor(200, 140, 60), "%s", text("open-case-rate-limited").c_str());
            return true;
    }
    // A value that no case names counts as nothing to report, so the page is drawn.
    return false;
}

void searching_indicator() {
    spinner(8.0f);  // 16 points across
    ImGui::SameLine();
    ImGui::TextUnformatted(text("open-case-searching").c_str());
}

void notice_text(ImU32 colour, std::string_view t) {
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    // Zero wraps at the right edge of the content area; a negative value would turn wrapping off.
    ImGui::PushTextWrapPos(0.0f);
    // The end pointer is passed because a string_view need not end in a zero byte.
    ImGui::TextUnformatted(t.data(), t.data() + t.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

// Only raises the two flags and never clears them, so the caller starts both at false and acts on
// them afterwards.
void breadcrumb_bar(OpenCaseDialog& d, bool& new_diagnostic, bool& new_problem) {
    // Measured before anything is drawn, while the whole row is still available. A cursor at 8
    // with 844 free gives 852, so a button 100 wide starts at 752.
    const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
    auto right_aligned = [&](float width) {
        ImGui::SameLine();
        // If the crumbs already reach past that start, the button follows them instead of covering
        // them.
        ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - width));
    };
    ImGui::AlignTextToFramePadding();
    if (!d.vehicle_open) {
        label(text("open-crumb-vehicles"), strong_text_colour(), ImGui::GetFontSize());
        const std::string caption = text("case-new");
        // The width is needed before the button exists, so it is added up here from caption,
        // picture, padding and gap. It has to keep step with what icon_picture_button draws.
        const float w = ImGui::CalcTextSize(caption.c_str()).x + ImGui::GetFontSize() * 2.0f +
                        ImGui::GetStyle().FramePadding.x * 2.0f + ImGui::CalcTextSize("  ").x;
        right_aligned(w);
        if (icon_picture_button(Icon::Plus, caption)) new_diagnostic = true;
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text("case-new-tooltip").c_str());
        return;
    }
    const std::string crumb = text("open-crumb-vehicles");
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
    ImGui::TextUnformatted(crumb.c_str());
    ImGui::PopStyleColor();
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) {
        d.vehicle_open = false;
        // The load state may still describe the vehicle's own load, so it is worked out anew from
        // the rows in hand, without a new request.
        d.load_state = d.vehicles.empty() ? LoadState::Empty : LoadState::Ready;
    }
    ImGui::SameLine();
    label("\u203A", muted_colour(), ImGui::GetFontSize());
    ImGui::SameLine();
    std::string make_model;
    if (d.vehicle.make) make_model = *d.vehicle.make;
    if (d.vehicle.model) make_model += (d.vehicle.make ? " " : "") + *d.vehicle.model;
    // Plate P, make A and model B give "P · A B"; without a make it is "P · B", and with neither
    // just "P".
    const std::string title = make_model.empty() ? d.vehicle.plate : d.vehicle.plate + " \u00B7 " + make_model;
    label(title, strong_text_colour(), ImGui::GetFontSize());
    const std::string caption = "\u271A  " + text("open-problem-new");
    right_aligned(ImGui::CalcTextSize(caption.c_str()).x + ImGui::GetStyle().FramePadding.x * 2.0f);
    ImGui::PushStyleColor(ImGuiCol_Text, kAccentColour);
    if (ImGui::Button(caption.c_str())) new_problem = true;
    ImGui::PopStyleColor();
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text("open-problem-new-tooltip").c_str());
}

void body(OpenCaseDialog& d, double now, BrowserFrame& frame) {
    // The notice goes in the frame whose time reaches `until`, the same moment the repaint below
    // asks for.
    if (d.notice && now >= d.notice->until) d.notice.reset();
    if (d.notice) {
        const ImVec2 start = ImGui::GetCursorScreenPos();
        const float width = ImGui::GetContentRegionAvail().x;
        ImDrawList* dl = ImGui::GetWindowDrawList();
        // The height of the wrapped text is known only once it is drawn, yet its background must
        // lie beneath. The text therefore goes into channel 1 first and the rectangle into channel
        // 0, which Merge puts underneath.
        ImDrawListSplitter split;
        split.Split(dl, 2);
        split.SetCurrentChannel(dl, 1);
        ImGui::SetCursorScreenPos(ImVec2(start.x + 10.0f, start.y + 6.0f));
        // The cursor is already 10 points in, so taking off 20 leaves a margin of 10 on each side.
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width - 20.0f);
        ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(255, 255, 255, 255));
        ImGui::TextUnformatted(d.notice->text.c_str());
        ImGui::PopStyleColor();
        ImGui::PopTextWrapPos();
        const float bottom = ImGui::GetItemRectMax().y + 6.0f;
        split.SetCurrentChannel(dl, 0);
        dl->AddRectFilled(start, ImVec2(start.x + width, bottom), IM_COL32(46, 125, 50, 255));
        split.Merge(dl);
        ImGui::SetCursorScreenPos(ImVec2(start.x, bottom));
        // Moving the cursor alone does not count as content; the empty item makes the layout
        // include the box.
        ImGui::Dummy(ImVec2(width, 0.0f));
        frame.repaint_at = d.notice->until;
        space(6.0f);
    }
    space(6.0f);
    bool new_diagnostic = false;
    bool new_problem = false;
    breadcrumb_bar(d, new_diagnostic, new_problem);
    if (new_problem) {
        // The two empty fields are the problem's uuid and label, which ContinueProblem fills in:
        // this case belongs to the vehicle but to no existing problem.
        d.new_case_request = NewCaseRequest{d.vehicle.plate, std::nullopt, std::nullopt, d.vehicle.make, d.vehicle.model,
                                            d.vehicle.owner};
        d.open = false;
    }
    if (new_diagnostic) {
        d.new_blank_case = true;
        d.open = false;
    }
    space(6.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 6.0f));
    ImGui::Separator();
    ImGui::PopStyleVar();
    space(4.0f);
    // Read after the header row, so a click on the crumb shows the list in the same frame.
    if (d.vehicle_open) {
        vehicle_view(d);
    } else {
        vehicle_list_page(d, now);
    }
    if (d.load_state == LoadState::Loading) frame.repaint_now = true;
}

void show_viewport(OpenCaseDialog& d, const DialogKeys& keys, double now, BrowserFrame& frame) {
    body(d, now, frame);
    // Closing comes after the body, so a click made in the closing frame still takes effect.
    if (keys.close_requested || keys.escape) d.open = false;
}

void apply_action(OpenCaseDialog& d, BrowserAction action) {
    namespace ba = browser_action;
    // A form the user saves, cancels or leaves no longer stands for text the store refused.
    const std::optional<ProblemForm> label_before = d.label_edit;
    // Both forms are copied before the visit so that the end of the function can tell whether the
    // action changed them.
    const std::optional<ProblemForm> resolve_before = d.resolve_edit;
    std::visit(
        Overloaded{
            [&](ba::ToggleProblem& a) {
                d.label_edit.reset();
                if (const ProblemRow* p = problem_at(d, a.index)) toggle(d.expanded_problems, p->id);
            },
            [&](ba::ContinueProblem& a) {
                const ProblemRow* p = problem_at(d, a.index);
                if (!p) return;
                d.new_case_request = NewCaseRequest{d.vehicle.plate, p->client_uuid, p->label,
                                                    d.vehicle.make, d.vehicle.model, d.vehicle.owner};
                d.open = false;
            },
            [&](ba::OpenDiagnostic& a) {
                // Opening a diagnostic closes the browser, while asking to edit one leaves it
                // open.
                d.open_request = std::move(a.id);
                d.open = false;
            },
            [&](ba::EditDiagnostic& a) { d.edit_request = std::move(a.id); },
            [&](ba::ToggleConclusion& a) { toggle(d.expanded_conclusions, a.id); },
            [&](ba::ToggleScannerCodes& a) { toggle(d.expanded_scanner_codes, a.id); },
            [&](ba::AskDeleteDiagnostic& a) { d.confirm_delete_diagnostic = std::move(a.id); },
            [&](ba::DeleteDiagnostic& a) {
                d.confirm_delete_diagnostic.reset();
                d.delete_diagnostic_request = std::move(a.id);
            },
            [&](ba::CancelDeleteDiagnostic&) { d.confirm_delete_diagnostic.reset(); },
            [&](ba::SetStatus& a) {
                d.resolve_edit.reset();
                d.start_request(ProblemStatusRequest{std::move(a.problem_id), std::move(a.status), std::move(a.notes)});
            },
            [&](ba::StartEditLabel& a) {
                const ProblemRow* p = problem_at(d, a.index);
                // An unset `may_edit_problem` puts no limit on editing. A refusal returns before
                // either form is touched.
                if (p && d.may_edit_problem && !d.may_edit_problem(p->id)) return;
                d.label_edit = ProblemForm{p ? p->id : std::string{}, p ? p->label : std::string{}};
                d.focus_label_edit = true;
                // Starting one form drops the other, so a label edit and a resolve form are not
                // open together.
                d.resolve_edit.reset();
            },
            [&](ba::CancelEditLabel&) { d.label_edit.reset(); },
            [&](ba::SaveLabel& a) {
                d.label_edit.reset();
                d.start_request(ProblemLabelRequest{std::move(a.problem_id), std::move(a.label)});
            },
            [&](ba::StartResolve& a) {
                const ProblemRow* p = problem_at(d, a.index);
                if (p && d.may_edit_problem && !d.may_edit_problem(p->id)) return;
                d.resolve_edit = ProblemForm{p ? p->id : std::string{}, std::string{}};
                d.focus_resolve_notes = true;
                d.label_edit.reset();
            },
            [&](ba::CancelResolve&) { d.resolve_edit.reset(); },
            [&](ba::Resolve& a) {
                d.resolve_edit.reset();
                d.start_request(ProblemStatusRequest{std::move(a.problem_id), "resolved", std::move(a.notes)});
            },
        },
        action);
    // An action that leaves a form alone, such as ToggleConclusion, compares equal and keeps the
    // refused text; saving or cancelling an open form differs and drops it.
    if (d.label_edit != label_before) d.unsaved_label.reset();
    if (d.resolve_edit != resolve_before) d.unsaved_resolve.reset();
}

}  // namespace ui::open_case_dialog
