// The open-case browser's state: opening, vehicle list order and search, the vehicle page's
// outcomes, the problem order and installation, and every problem-view action.

#include <gtest/gtest.h>

#include "ui/open_case/natural_order.hpp"
#include "ui/open_case/problem_order.hpp"
#include "ui/open_case/state.hpp"
#include "ui/open_case/vehicle_list.hpp"
#include "ui/open_case/window.hpp"
#include "ui/settings_sandbox.hpp"

namespace {

using namespace ui;
using namespace ui::open_case_dialog;
using settings::SortDir;

// Builds a row whose created and updated times are equal, so sorting by either gives the same
// order. The title repeats the plate, and an empty key falls back to the plate as search text.
VehicleRow vrow(std::string id, std::string plate, std::optional<std::string> updated = std::nullopt,
                std::string key = "") {
    VehicleRow r;
    r.id = std::move(id);
    r.plate = std::move(plate);
    r.title = r.plate;
    r.updated_at = std::move(updated);
    r.created_at = r.updated_at;
    r.search_key = key.empty() ? r.plate : std::move(key);
    return r;
}

std::vector<std::string> ids(const std::vector<VehicleRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.id);
    return out;
}

// Equal values with different leading zeros are decided on the spot, the shorter number first,
// before the rest of the text is looked at. That is why "a1b" precedes "a01" and "7a" precedes
// "007" although each has a letter left over.
TEST(NaturalOrder, NumbersCompareByValueAndLettersFoldAscii) {
    // The "_" case pins the direction of folding: "_" is 0x5F, above "A" (0x41) but below "a"
    // (0x61), so it comes after "a" only when letters fold to upper case. Letters outside ASCII
    // are not folded, which keeps U+00E9 above U+00C9.
    struct Case {
        const char* a;
        const char* b;
        std::strong_ordering order;
    } cases[] = {
        {"item2", "item10", std::strong_ordering::less}, {"a", "A", std::strong_ordering::equal},
        {"x1", "x01", std::strong_ordering::less},       {"7a", "007", std::strong_ordering::less},
        {"abc", "abcd", std::strong_ordering::less},     {"ABC2", "abc10", std::strong_ordering::less},
        {"a1b", "a01", std::strong_ordering::less},      {"_", "a", std::strong_ordering::greater},
        {"ABC9", "ABC10", std::strong_ordering::less},   {"\u00E9", "\u00C9", std::strong_ordering::greater},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(natural_cmp(c.a, c.b), c.order) << c.a << " vs " << c.b;
    }
}

// Sets leftovers from an earlier use, then checks which of them opening clears. The search, the
// pending open request and the label form go; the resolved switch and the notice stay.
TEST(OpenCaseState, OpeningResetsAndRequestsAllVehicles) {
    ui_testing::SettingsSandbox sandbox;
    OpenCaseDialog d;
    d.search = "abc";
    d.include_resolved = true;
    d.notice = BrowserNotice{"kept", 9.0};
    d.open_request = "x";
    d.label_edit = ProblemForm{"p", "t"};
    settings::Settings s = settings::Settings::defaults();
    s.garage_sort = settings::GarageSort::Plate;
    s.problem_sort_dir = SortDir::Desc;
    d.open_browser(s);
    EXPECT_TRUE(d.open);
    EXPECT_TRUE(d.focus_search);
    EXPECT_EQ(d.search, "");
    EXPECT_EQ(d.load_state, LoadState::Loading);
    // The settings say Plate, yet the browser opens on CreatedAt, while the problem sort direction
    // is taken from the settings.
    EXPECT_EQ(d.garage_sort, settings::GarageSort::CreatedAt);
    EXPECT_EQ(d.problem_sort_dir, SortDir::Desc);
    // A request holding an empty text asks for all vehicles; it is not the same as having no
    // request.
    EXPECT_EQ(d.vehicle_list_request, "");
    EXPECT_FALSE(d.open_request);
    EXPECT_FALSE(d.label_edit);
    EXPECT_TRUE(d.include_resolved);
    EXPECT_TRUE(d.notice);

    // On the open case: its plate searched; a single answer opens the vehicle at once.
    d.open_on_case(s, "  ABC1D23 ", "case-uuid");
    // The blanks around the plate are trimmed before it is asked for.
    EXPECT_EQ(d.vehicle_list_request, "ABC1D23");
    EXPECT_FALSE(d.focus_search);
    d.set_vehicles({vrow("v1", "ABC1D23")});
    EXPECT_EQ(d.vehicle_detail_request, "v1");
    // Still loading although the list has arrived, because the vehicle's own page is now being
    // fetched.
    EXPECT_EQ(d.load_state, LoadState::Loading);
    EXPECT_FALSE(d.select_single);
}

// Opened on the open case, the list holds only that plate's vehicles: a search for anything else
// asks for the whole list once, instead of answering "no vehicle" from the one plate's answer.
TEST(OpenCaseState, ASearchBeyondTheOpenCasePlateAsksForTheWholeList) {
    ui_testing::SettingsSandbox sandbox;
    const settings::Settings s = settings::Settings::defaults();
    // "ABC1D2" needs the whole list even though the plate begins with it, since other plates may
    // begin the same way. Blanks around the full plate make no difference.
    struct Case {
        const char* typed;
        bool whole_list;
    } cases[] = {{"ABC1D23", false}, {" ABC1D23 ", false}, {"", true}, {"XYZ", true}, {"ABC1D2", true}};
    for (const Case& c : cases) {
        OpenCaseDialog d;
        d.open_on_case(s, "ABC1D23", "case-uuid");
        // Plays the application taking the request, so that one found later must be new.
        d.vehicle_list_request.reset();
        // Two vehicles on the plate, because a single one would be opened at once.
        d.set_vehicles({vrow("v1", "ABC1D23"), vrow("v2", "ABC1D23")});
        d.search = c.typed;
        d.search_edited();
        if (!c.whole_list) {
            EXPECT_FALSE(d.vehicle_list_request) << c.typed;
            EXPECT_EQ(d.vehicles.size(), 2u) << c.typed;
            continue;
        }
        EXPECT_EQ(d.vehicle_list_request, "") << c.typed;
        // The one plate's rows are dropped straight away, so they cannot pass for the answer while
        // the whole list is on its way.
        EXPECT_TRUE(d.vehicles.empty()) << c.typed;
        EXPECT_EQ(d.load_state, LoadState::Loading) << c.typed;
        // Asked once: the whole list, as it arrives, is filtered by the search.
        d.vehicle_list_request.reset();
        d.set_vehicles({vrow("v1", "ABC1D23"), vrow("v3", "XYZ9K88")});
        d.search_edited();
        EXPECT_FALSE(d.vehicle_list_request) << c.typed;
        // Searching does not remove rows from the list itself; both stay although a search such as
        // "XYZ" matches one of them.
        EXPECT_EQ(d.vehicles.size(), 2u) << c.typed;
    }
    // Opened on the whole list, the search only filters.
    OpenCaseDialog d;
    d.open_browser(s);
    d.vehicle_list_request.reset();
    d.set_vehicles({vrow("v1", "ABC1D23")});
    d.search = "XYZ";
    d.search_edited();
    EXPECT_FALSE(d.vehicle_list_request);
}

TEST(OpenCaseState, VehiclesSortByInstantWithNaturalPlateTies) {
    OpenCaseDialog d;
    d.garage_sort = settings::GarageSort::UpdatedAt;
    d.garage_sort_dir = SortDir::Desc;
    // 09:00-03:00 is later than 10:00Z although its text is smaller.
    d.set_vehicles({vrow("none", "N1"), vrow("z", "Z", "2024-03-05T10:00:00Z"),
                    vrow("late", "L", "2024-03-05T09:00:00-03:00"), vrow("b10", "ABC10", "2024-01-01T00:00:00Z"),
                    vrow("b9", "ABC9", "2024-01-01T00:00:00Z")});
    // The row without a date counts as the earliest, so it is last here and first when ascending.
    // b9 and b10 share an instant and keep ABC9 before ABC10 in both directions.
    EXPECT_EQ(ids(d.vehicles), (std::vector<std::string>{"late", "z", "b9", "b10", "none"}));
    EXPECT_EQ(d.load_state, LoadState::Ready);
    // Changing the direction moves nothing until sort_vehicles runs.
    d.garage_sort_dir = SortDir::Asc;
    d.sort_vehicles();
    EXPECT_EQ(ids(d.vehicles), (std::vector<std::string>{"none", "b9", "b10", "z", "late"}));
    d.set_vehicles({});
    EXPECT_EQ(d.load_state, LoadState::Empty);
}

// The answer is a list of row positions. Each word may stand anywhere in the key and in any order:
// "abc 23" finds row 0 alone, as row 1 lacks "abc" and row 2 lacks "23". The wide blanks U+3000
// and U+2003 separate words too.
TEST(OpenCaseState, SearchMatchesEveryWordOfTheLowerCasedQuery) {
    const std::vector<VehicleRow> rows = {vrow("1", "ABC1D23", {}, "abc1d23 abc1d23 fiat uno ana"),
                                          vrow("2", "XYZ1234", {}, "xyz1234 xyz1234 fiat  jo\u00E3o"),
                                          vrow("3", "ABC9999", {}, "abc9999 abc9999 vw gol ana")};
    struct Case {
        const char* query;
        std::vector<size_t> expected;
    } cases[] = {
        {"", {0, 1, 2}},          {" \u3000 ", {0, 1, 2}},  {"abc 23", {0}},    {"FIAT", {0, 1}},
        {"JO\u00C3O", {1}},       {"ana\u2003gol", {2}},    {"nothing", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(matching_rows(rows, c.query), c.expected) << c.query;
}

// Compares the filter that remembers its last answer with matching_rows, which starts from nothing
// each time. The two must agree whatever was typed before.
TEST(OpenCaseState, TheKeptFilterAnswersAsAFreshOneWhileTypingAndWhenTheListChanges) {
    // Greek capital sigma lower-cases to a final sigma at a word's end and to a medial one
    // inside a word: the lower case of "\u0391\u03A3\u0391" does not extend that of "\u0391\u03A3".
    OpenCaseDialog d;
    d.set_vehicles({vrow("1", "ABC1D23", {}, "abc1d23 fiat uno ana"), vrow("2", "ABX1234", {}, "abx1234 fiat jo\u00E3o"),
                    vrow("3", "ABC9999", {}, "abc9999 vw gol ana"), vrow("4", "S", {}, "\u03C3\u03B1 \u03C2"),
                    vrow("5", "S2", {}, "\u03C3\u03B1\u03C3\u03B1")});
    // The order matters, as each search starts from the answer kept for the one before. The Greek
    // pair is the trap: the first query lower-cases to a text no key holds, the second to one
    // found in row 5, so narrowing the first, empty answer would lose that row.
    const char* typed[] = {"", "a", "ab", "abc", "abc ", "abc a", "abc an", "abc", "ab", "abx", "", "FI", "FIAT J",
                           "\u0391\u03A3", "\u0391\u03A3\u0391", "nothing", "nothing more"};
    for (const char* search : typed) {
        EXPECT_EQ(d.vehicle_filter.rows(d.vehicles, d.vehicles_version, search), matching_rows(d.vehicles, search))
            << search;
    }

    // The list sorted again, replaced, or a row deleted: filtered afresh under the same search.
    d.search = "ab";
    (void)d.vehicle_filter.rows(d.vehicles, d.vehicles_version, d.search);
    // The kept answer consists of positions, which a new order can make wrong even though the rows
    // are the same.
    d.garage_sort_dir = SortDir::Desc;
    d.sort_vehicles();
    EXPECT_EQ(d.vehicle_filter.rows(d.vehicles, d.vehicles_version, d.search), matching_rows(d.vehicles, d.search));
    d.set_vehicles({vrow("9", "ABZ0000", {}, "abz0000")});
    EXPECT_EQ(d.vehicle_filter.rows(d.vehicles, d.vehicles_version, d.search), std::vector<size_t>{0});
    d.vehicles = {vrow("7", "QQQ", {}, "qqq"), vrow("8", "ABQ", {}, "abq")};  // replaced without a new version
    // The version passed in is the same as before, so it cannot be the only sign of change. The
    // stale answer would be position 0, which now holds "qqq".
    EXPECT_EQ(d.vehicle_filter.rows(d.vehicles, d.vehicles_version, d.search), std::vector<size_t>{1});

    // Keys lie side by side in one text: a word spanning two of them, or one in an empty key's
    // place, matches nothing.
    d.set_vehicles({vrow("1", "A", {}, "xab"), vrow("2", "B", {}, ""), vrow("3", "C", {}, "cdab"),
                    vrow("4", "D", {}, "bb")});
    // "cdab" and "bb" written end to end would contain "bbb", which neither key holds. "ab d" must
    // find "cdab" alone, since "xab" has no "d".
    for (const char* search : {"bc", "abcd", "bbb", "ab", "b", "ab d", "dab", "x"}) {
        // A new dialog per search, so that no answer is narrowed from the previous one and the
        // whole list is looked through.
        OpenCaseDialog fresh;
        fresh.set_vehicles(d.vehicles);
        EXPECT_EQ(fresh.vehicle_filter.rows(fresh.vehicles, fresh.vehicles_version, search),
                  matching_rows(fresh.vehicles, search))
            << search;
    }
}

// examined() tells how many rows the last call looked at, which shows whether the kept answer was
// used; the results alone would be the same either way.
TEST(OpenCaseState, TheKeptFilterLooksOnlyAtWhatItMustAsTheSearchGrows) {
    OpenCaseDialog d;
    std::vector<VehicleRow> rows;
    for (int i = 0; i < 100; ++i) rows.push_back(vrow(std::to_string(i), "P" + std::to_string(i), {}, "p" + std::to_string(i)));
    d.set_vehicles(std::move(rows));
    VehicleFilter& f = d.vehicle_filter;
    (void)f.rows(d.vehicles, d.vehicles_version, "p1");  // p1 and p10..p19: 11 rows
    EXPECT_EQ(f.examined(), 100u);
    (void)f.rows(d.vehicles, d.vehicles_version, "p1");
    EXPECT_EQ(f.examined(), 0u) << "an unchanged search is not filtered again";
    // "P12" is compared in lower case, so it extends "p1" and only the 11 kept rows need a look.
    EXPECT_EQ(f.rows(d.vehicles, d.vehicles_version, "P12").size(), 1u);
    EXPECT_EQ(f.examined(), 11u) << "a longer query narrows the last answer";
    (void)f.rows(d.vehicles, d.vehicles_version, "p");
    // "p" matches all 100 rows, and 89 of them are absent from the kept answer.
    EXPECT_EQ(f.examined(), 100u) << "a shorter one starts over";
}

TEST(OpenCaseState, VehiclePageOutcomes) {
    ui_testing::SettingsSandbox sandbox;
    OpenCaseDialog d;
    // v1 is listed twice on purpose, to see what editing and deleting do with a repeated row.
    d.set_vehicles({vrow("v1", "abc-1d23"), vrow("v2", "XYZ9"), vrow("v1", "abc-1d23")});
    apply_vehicle_outcome(d, vehicle_outcome::AskDelete{"v2"}, 0.0);
    EXPECT_EQ(d.confirm_delete_vehicle, "v2");
    apply_vehicle_outcome(d, vehicle_outcome::KeepVehicle{}, 0.0);
    EXPECT_FALSE(d.confirm_delete_vehicle);

    apply_vehicle_outcome(d, vehicle_outcome::Edit{"v2"}, 0.0);
    ASSERT_TRUE(d.edit_vehicle_request);
    // The edited vehicle's own plate is left out. The others are given in upper case without the
    // dash, and repeats are not merged.
    EXPECT_EQ(d.edit_vehicle_request->other_plates, (std::vector<std::string>{"ABC1D23", "ABC1D23"}));
    d.edit_vehicle_request.reset();
    // An id that is not in the list produces no request.
    apply_vehicle_outcome(d, vehicle_outcome::Edit{"gone"}, 0.0);
    EXPECT_FALSE(d.edit_vehicle_request);

    apply_vehicle_outcome(d, vehicle_outcome::OpenVehicle{"v2"}, 0.0);
    EXPECT_EQ(d.vehicle_detail_request, "v2");
    EXPECT_EQ(d.load_state, LoadState::Loading);

    d.vehicle_open = true;
    // The last argument is the current time; the notice stays for 2.5 after it, hence 12.5 below.
    apply_vehicle_outcome(d, vehicle_outcome::VehicleDeleted{"v1", "abc-1d23", "abc-1d23 \u00B7 Fiat"}, 10.0);
    // Both v1 rows go at once, without waiting for an answer to the delete request. The request
    // carries the plate as written, dash included.
    EXPECT_EQ(ids(d.vehicles), std::vector<std::string>{"v2"});
    EXPECT_EQ(d.delete_vehicle_request, (VehicleDeleteRequest{"v1", "abc-1d23"}));
    ASSERT_TRUE(d.notice);
    EXPECT_NE(d.notice->text.find("abc-1d23 \u00B7 Fiat"), std::string::npos);
    EXPECT_DOUBLE_EQ(d.notice->until, 12.5);
    EXPECT_FALSE(d.vehicle_open);
    EXPECT_EQ(d.load_state, LoadState::Ready);
    apply_vehicle_outcome(d, vehicle_outcome::VehicleDeleted{"v2", "XYZ9", "XYZ9"}, 10.0);
    EXPECT_EQ(d.load_state, LoadState::Empty);
}

// The label is derived from the id, so "p1" gets "label p1", which later tests compare with.
ProblemRow prow(std::string id, int64_t created, int64_t updated, std::string status = "open") {
    ProblemRow p;
    p.id = std::move(id);
    p.created_ts = created;
    p.updated_ts = updated;
    p.status = std::move(status);
    p.label = "label " + p.id;
    return p;
}

// A missing time counts as the latest, so "none" is first when descending and last when ascending,
// the reverse of the vehicle list. a and b tie on both times and stay in id order whichever way
// the list is sorted.
TEST(OpenCaseState, ProblemOrderKeepsIdTiesAscendingInBothDirections) {
    std::vector<ProblemRow> rows = {prow("b", 5, 1), prow("a", 5, 1), prow("none", kNoTimeKey, kNoTimeKey),
                                    prow("c", 1, 9)};
    sort_problems(rows, settings::ProblemSort::UpdatedAt, SortDir::Desc);
    EXPECT_EQ(rows[0].id, "none");
    EXPECT_EQ(rows[1].id, "c");
    EXPECT_EQ(rows[2].id, "a");
    EXPECT_EQ(rows[3].id, "b");
    sort_problems(rows, settings::ProblemSort::CreatedAt, SortDir::Asc);
    EXPECT_EQ(rows[0].id, "c");
    EXPECT_EQ(rows[1].id, "a");
    EXPECT_EQ(rows[3].id, "none");
}

TEST(OpenCaseState, SetProblemsPrunesExpansionAndRevealsTheFocusedDiagnostic) {
    OpenCaseDialog d;
    // One id that still exists and one that does not: the arriving list keeps the first and drops
    // the second.
    d.expanded_problems = {"p1", "gone"};
    d.expanded_conclusions = {"d1", "d-gone"};
    d.label_edit = ProblemForm{"p1", "x"};
    d.confirm_delete_vehicle = "v";
    d.focus_diagnostic = "uuid-2";
    d.rate_limit_attempts = 3;
    VehicleProblems v;
    v.vehicle_id = "veh";
    v.plate = "ABC";
    v.rows = {prow("p1", 1, 1), prow("p2", 2, 2), prow("p3", 3, 3)};
    v.rows[0].diagnostics = {DiagnosticRow{.id = "d1"}};
    v.rows[1].diagnostics = {DiagnosticRow{.id = "d2", .client_uuid = "uuid-2"}};
    // Shares its uuid with d2 under p2. Only the first problem that holds the focused diagnostic
    // is expanded, so p3 stays closed.
    v.rows[2].diagnostics = {DiagnosticRow{.id = "d3", .client_uuid = "uuid-2"}};
    d.set_problems(v);
    EXPECT_TRUE(d.vehicle_open);
    EXPECT_EQ(d.vehicle.vehicle_id, "veh");
    EXPECT_EQ(d.load_state, LoadState::Ready);
    EXPECT_EQ(d.rate_limit_attempts, 0u);
    EXPECT_EQ(d.expanded_problems, (std::set<std::string>{"p1", "p2"}));
    EXPECT_EQ(d.expanded_conclusions, (std::set<std::string>{"d1"}));
    // An ordinary open form is closed by a new list even though p1 is still in it; a refused one,
    // in the next test, is not.
    EXPECT_FALSE(d.label_edit);
    EXPECT_FALSE(d.confirm_delete_vehicle);

    // A lone problem is always expanded.
    d.expanded_problems.clear();
    // Without a focused diagnostic, the expansion below can come only from the problem being
    // alone.
    d.focus_diagnostic.reset();
    v.rows = {prow("solo", 1, 1)};
    d.set_problems(v);
    EXPECT_EQ(d.expanded_problems, (std::set<std::string>{"solo"}));
}

TEST(OpenCaseState, ARefusedFormComesBackWithItsTextUntilTheUserActsOnIt) {
    OpenCaseDialog d;
    VehicleProblems v;
    v.vehicle_id = "veh";
    v.rows = {prow("p1", 1, 1), prow("p2", 2, 2)};
    // The text of a form whose saving was refused. The next set_problems turns it back into an
    // open form and asks for the focus.
    d.unsaved_label = ProblemForm{"p1", "Stalls"};
    d.set_problems(v);  // the mirror's copy
    EXPECT_EQ(d.label_edit, (ProblemForm{"p1", "Stalls"}));
    EXPECT_TRUE(d.focus_label_edit);
    // Plays the window having taken the focus, so a second request for it would show.
    d.focus_label_edit = false;
    d.label_edit->text = "Stalls cold";
    d.set_problems(v);  // the cloud's copy, a moment later
    EXPECT_EQ(d.label_edit, (ProblemForm{"p1", "Stalls cold"})) << "the text as last typed";
    EXPECT_FALSE(d.focus_label_edit) << "the field keeps its caret";
    // Cancelling also forgets the refused text; otherwise the next list would open the form again.
    apply_action(d, browser_action::CancelEditLabel{});
    d.set_problems(v);
    EXPECT_FALSE(d.label_edit);

    // A resolution's notes likewise; a problem that is gone takes its form along.
    d.unsaved_resolve = ProblemForm{"p2", "belt"};
    d.set_problems(v);
    EXPECT_EQ(d.resolve_edit, (ProblemForm{"p2", "belt"}));
    EXPECT_TRUE(d.focus_resolve_notes);
    // With p2 gone, the unsaved copy is dropped as well as the form, so it cannot return with a
    // later list.
    v.rows = {prow("p1", 1, 1)};
    d.set_problems(v);
    EXPECT_FALSE(d.resolve_edit);
    EXPECT_FALSE(d.unsaved_resolve);
}

// Toggling, starting a form and continuing name a problem by its position in the list, while
// saving and resolving name it by id. A position is therefore good only for the order of the
// moment.
TEST(OpenCaseState, ActionsOfTheProblemView) {
    OpenCaseDialog d;
    d.vehicle = SelectedVehicle{"veh", "ABC1D23", "Fiat", std::nullopt, "Ana"};
    d.problems = {prow("p0", 1, 1), prow("p1", 2, 2)};
    d.problems[1].client_uuid = "pu1";
    d.open = true;

    apply_action(d, browser_action::ToggleProblem{1});
    EXPECT_TRUE(d.expanded_problems.contains("p1"));
    apply_action(d, browser_action::ToggleProblem{1});
    EXPECT_FALSE(d.expanded_problems.contains("p1"));
    apply_action(d, browser_action::ToggleProblem{7});  // outside: nothing
    EXPECT_TRUE(d.expanded_problems.empty());

    apply_action(d, browser_action::StartResolve{0});
    // Notes start empty, whereas the label form below starts from the current label.
    EXPECT_EQ(d.resolve_edit, (ProblemForm{"p0", ""}));
    EXPECT_TRUE(d.focus_resolve_notes);
    apply_action(d, browser_action::StartEditLabel{1});
    EXPECT_EQ(d.label_edit, (ProblemForm{"p1", "label p1"}));
    // Only one of the two forms is open at a time: starting the label form closes the other.
    EXPECT_FALSE(d.resolve_edit);
    // The form stays on its problem when the cards are re-sorted.
    sort_problems(d.problems, settings::ProblemSort::CreatedAt, SortDir::Desc);
    EXPECT_EQ(d.problems[0].id, "p1");
    EXPECT_EQ(d.label_edit->problem_id, "p1");
    apply_action(d, browser_action::SaveLabel{"p1", "new"});
    EXPECT_FALSE(d.label_edit);
    EXPECT_EQ(d.label_request, (ProblemLabelRequest{"p1", "new"}));
    EXPECT_EQ(d.load_state, LoadState::Loading);
    // The request is remembered as well as issued, which is what a repeat after a rate limit works
    // from.
    EXPECT_TRUE(std::holds_alternative<browser_request::SetLabel>(*d.last_request));

    // Sets up a repeat that is still waiting. A new action by the user must cancel it and start
    // the count of attempts again.
    d.retry_at = 5.0;
    d.rate_limit_attempts = 2;
    apply_action(d, browser_action::Resolve{"p0", "done"});
    EXPECT_EQ(d.status_request, (ProblemStatusRequest{"p0", "resolved", "done"}));
    EXPECT_FALSE(d.retry_at);
    EXPECT_EQ(d.rate_limit_attempts, 0u);

    apply_action(d, browser_action::AskDeleteDiagnostic{"d1"});
    EXPECT_EQ(d.confirm_delete_diagnostic, "d1");
    apply_action(d, browser_action::DeleteDiagnostic{"d1"});
    EXPECT_FALSE(d.confirm_delete_diagnostic);
    EXPECT_EQ(d.delete_diagnostic_request, "d1");
    apply_action(d, browser_action::ToggleConclusion{"d1"});
    EXPECT_TRUE(d.expanded_conclusions.contains("d1"));
    EXPECT_TRUE(d.expanded_scanner_codes.empty());
    apply_action(d, browser_action::EditDiagnostic{"d1"});
    EXPECT_EQ(d.edit_request, "d1");
    // Editing leaves the browser open, unlike continuing a problem or opening a diagnostic below.
    EXPECT_TRUE(d.open);

    apply_action(d, browser_action::ContinueProblem{0});  // p1 after the re-sort
    ASSERT_TRUE(d.new_case_request);
    // The new case gets the problem's client uuid, "pu1", not the id "p1" used by the other
    // requests.
    EXPECT_EQ(d.new_case_request->problem_id, "pu1");
    EXPECT_EQ(d.new_case_request->problem_label, "label p1");
    EXPECT_EQ(d.new_case_request->make, "Fiat");
    EXPECT_FALSE(d.open);

    d.open = true;
    apply_action(d, browser_action::OpenDiagnostic{"srv-9"});
    EXPECT_EQ(d.open_request, "srv-9");
    EXPECT_FALSE(d.open);
}

// Starts from a refused list request that falls due at 10.0 and calls check_retry just before and
// exactly at that time.
TEST(OpenCaseState, RateLimitedRequestIsRepeatedWhenItsTimeComes) {
    OpenCaseDialog d;
    d.open = true;
    d.load_state = LoadState::RateLimited;
    d.retry_at = 10.0;
    d.rate_limit_attempts = 2;
    d.last_request = browser_request::LoadVehicleList{"ABC"};
    d.vehicles = {vrow("v", "ABC")};
    BrowserFrame frame;
    check_retry(d, 9.0, frame);
    // Too early to repeat, so it only asks for a frame at 10.0; without one, nothing might run
    // when the time comes.
    EXPECT_EQ(frame.repaint_at, 10.0);
    EXPECT_FALSE(d.vehicle_list_request);
    // The due time itself already counts as reached.
    check_retry(d, 10.0, frame);
    EXPECT_EQ(d.vehicle_list_request, "ABC");
    EXPECT_TRUE(d.vehicles.empty());
    EXPECT_EQ(d.load_state, LoadState::Loading);
    // Unlike a new action by the user, the repeat keeps the count, since it is another attempt at
    // the same request.
    EXPECT_EQ(d.rate_limit_attempts, 2u);
    EXPECT_FALSE(d.retry_at);
}

}  // namespace
