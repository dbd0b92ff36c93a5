// The case browser's edits and deletions through the application object: problem and vehicle
// edits with the storage gate, made on a worker in the order asked while the frame goes on (a
// busy mirror stalls no frame; a refused edit brings back what was typed), the plate change that
// moves queued cases, deleting diagnostics and vehicles everywhere (and only once the mirror has
// let go of them), and editing a saved diagnostic through the save form.

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <tuple>
#include <utility>

#include "app/browser/deletes.hpp"
#include "app/browser/edits.hpp"
#include "app/case_world.hpp"
#include "app/cases/other_window_storage.hpp"
#include "app/cases/save.hpp"
#include "cases/map_writes.hpp"
#include "cases/media/cache.hpp"
#include "cases/media/outbox.hpp"
#include "cases/media/outbox_index.hpp"
#include "app/cases/open.hpp"
#include "cases/api/failure_marker.hpp"
#include "cases/mirror/vehicle_detail.hpp"
#include "cases/sync/case_drain.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/delete_drain.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/drain_retry.hpp"
#include "util/background_job.hpp"
#include "cases/sync/kick_all_drains.hpp"
#include "cases/sync/outbox_files.hpp"
#include "cases/sync/outbox_scan.hpp"
#include "cases/sync/problem_ops.hpp"
#include "cases/sync/read_jobs.hpp"
#include "cases/sync/restore_queue.hpp"
#include "support/deadline.hpp"
#include "support/drawn_text.hpp"
#include "support/headless_imgui.hpp"
#include "support/held_reply.hpp"
#include "support/named_threads.hpp"
#include "ui/case_forms/save_case_dialog.hpp"
#include "ui/open_case/window.hpp"
#include "ui/widgets/dialog_viewport.hpp"

namespace app {
namespace {

namespace sync = cases::sync;
using nlohmann::json;

cases::CasePayload payload(std::string uuid, std::string plate) {
    cases::CasePayload p;
    p.client_uuid = std::move(uuid);
    p.status = "saved";
    p.plate = std::move(plate);
    return p;
}

std::vector<sync::Tombstone> tombstones() {
    std::vector<sync::Tombstone> out;
    auto dir = sync::delete_outbox_dir();
    if (!dir) return out;
    if (auto entries = sync::load_tombstones(*dir)) {
        for (auto& e : *entries) out.push_back(std::move(e.tombstone));
    }
    return out;
}

using namespace std::chrono_literals;

class CaseEdits : public CaseWorld {
protected:
    // A server vehicle "srv-v" (plate ABC1D23) with the problem "9f3c" and its diagnostic
    // "srv-d1" (client uuid "c-srv"), stored here as the cloud sent it; with `diagnostics` more
    // than 1, also "srv-d2" ("c-srv-2") and so on.
    void server_vehicle(int diagnostics = 1) {
        cases::VehicleDetail v;
        v.external_id = "srv-v";
        v.plate = "ABC1D23";
        cases::ProblemView p;
        p.external_id = "9f3c";
        p.client_uuid = "prob-srv";
        p.label = "noise";
        p.status = "open";
        // Listed with the texts of the records filed below, as the cloud lists its diagnostics.
        for (int i = 1; i <= diagnostics; ++i) {
            p.diagnostics.push_back({.external_id = fmt::format("srv-d{}", i),
                                     .client_uuid = i == 1 ? "c-srv" : fmt::format("c-srv-{}", i),
                                     .symptom = "rattle",
                                     .conclusion = "old"});
        }
        v.problems.push_back(p);
        {
            std::lock_guard lock(app.case_store.mirror->mutex);
            ASSERT_TRUE(cases::mirror::upsert_vehicle(app.case_store.mirror->connection,
                                                      {{.external_id = "srv-v", .plate = "ABC1D23"}}));
        }
        cases::mirror::store_vehicle_detail(app.case_store.mirror, v);
        std::lock_guard lock(app.case_store.mirror->mutex);
        for (const cases::DiagnosticSummary& d : v.problems.front().diagnostics) {
            ASSERT_TRUE(cases::mirror::upsert_case_detail(app.case_store.mirror->connection,
                                                          detail(*d.client_uuid, d.external_id, "ABC1D23")));
        }
    }
    // The browser on the server vehicle of server_vehicle(), with the form `start` opens.
    void in_the_browser(ui::BrowserAction start) {
        ui::OpenCaseDialog& b = app.open_case_dialog;
        b.open = true;
        b.vehicle.vehicle_id = "srv-v";
        b.problems = {ui::ProblemRow{.client_uuid = "prob-srv", .id = "9f3c", .label = "noise"}};
        ui::open_case_dialog::apply_action(b, std::move(start));
    }
    std::optional<std::string> problem_column(const char* column_name, const char* id) {
        return column(std::string("SELECT ") + column_name + " FROM problems WHERE external_id = ?1", id);
    }
    // Frames until the browser's edits have run and the frame has taken their outcomes.
    void edits_done() {
        frames_until([&] { return app.case_state.browser_edits.idle(); });
    }
    // Frames until the browser's vehicle, read again, is shown.
    void vehicle_shown() {
        frames_until([&] {
            return !app.open_case_dialog.vehicle_detail_request && !app.case_state.vehicle_detail_read.job.is_running();
        });
    }
    // `frames` on another thread while `held` keep locks that file or network work holds;
    // whether they returned within 3 s. The locks are released before the frames are awaited.
    template <class... Locks>
    bool frames_return_while_held(const std::function<void()>& frames, Locks&... held) {
        auto run = std::async(std::launch::async, frames);
        const bool returned = run.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
        (held.unlock(), ...);
        run.wait();
        return returned;
    }
    template <class... Locks>
    bool two_frames_return_while_held(Locks&... held) {
        return frames_return_while_held(
            [&] {
                frame();
                frame();
            },
            held...);
    }
    // Frames until the browser shows a notice, read in the frame that raised it: a notice lasts
    // a few seconds of input time, and every frame of the driver moves that on by half a second.
    void notice_shown() {
        frames_until([&] { return notice().has_value(); });
    }
    // Until the case workers have ended: every request they sent has reached the cloud.
    static void workers_done() { ASSERT_TRUE(test_support::threads_ended("cases-")); }
    std::optional<std::string> notice() const {
        const auto& n = app.open_case_dialog.notice;
        return n ? std::optional<std::string>(n->text) : std::nullopt;
    }
    // Whether a case was sent whose body holds `text`.
    bool posted_case_with(std::string_view text) {
        for (const auto& r : cloud_.requests()) {
            if (r.method == "POST" && r.target == "/cases" && r.body.find(text) != std::string::npos) return true;
        }
        return false;
    }
    // Whether the cloud was asked to delete the case with this server id.
    bool deleted_in_cloud(std::string_view server_id) {
        for (const auto& r : cloud_.requests()) {
            if (r.method == "DELETE" && r.target == "/cases/" + std::string(server_id)) return true;
        }
        return false;
    }
    bool posted(std::string_view target, std::string_view body) {
        for (const auto& r : cloud_.requests()) {
            if (r.method == "POST" && r.target == target && r.body == body) return true;
        }
        return false;
    }
    // A click on the button labelled `label` in the window named from `window`, once it is
    // drawn: the pointer over it for a frame, pressed for the next, released for the one after.
    void click(const std::string& label, std::string_view window) {
        std::vector<ImRect> at;
        frames_until([&] {
            at = test_support::drawn_text(label, window);
            return !at.empty();
        });
        ASSERT_FALSE(at.empty()) << label << " is not shown";
        for (const bool down : {false, true, false}) {
            test_support::HeadlessImGui::mouse(at.front().GetCenter(), down);
            frame();
        }
    }
    // Where the window named from `prefix` stands in the order the windows are shown in (a later
    // one in front); -1 when it is not shown.
    static int display_index(std::string_view prefix) {
        const ImVector<ImGuiWindow*>& ws = GImGui->Windows;
        for (int i = ws.Size - 1; i >= 0; --i) {
            if (ws[i]->Active && ws[i]->ParentWindow == nullptr && std::string_view(ws[i]->Name).starts_with(prefix)) {
                return i;
            }
        }
        return -1;
    }
};

// ---- problems ------------------------------------------------------------------------------

TEST_F(CaseEdits, AProblemEditChangesTheMirrorAndReachesTheCloudOnlyForServerProblems) {
    server_vehicle();
    file_case(detail("c1", "", "XYZ9K88"));
    app.open_case_dialog.vehicle.vehicle_id = "srv-v";
    ASSERT_TRUE(app.change_problem_status("9f3c", "resolved", "fixed the belt"));
    edits_done();
    EXPECT_EQ(app.open_case_dialog.vehicle_detail_request, "srv-v") << "the vehicle is read again";
    EXPECT_FALSE(notice());
    EXPECT_EQ(problem_column("status", "9f3c"), "resolved");
    wait_until([&] { return posted("/cases/problems/9f3c/status", R"({"notes":"fixed the belt","status":"resolved"})"); });
    app.open_case_dialog.vehicle = {};
    app.open_case_dialog.vehicle_detail_request.reset();

    // The diagnostic of a problem the server has not named yet waits to go out.
    ASSERT_TRUE(sync::enqueue_case_payload(payload("c1", "XYZ9K88")));
    workers_done();
    const size_t before = cloud_.request_count();
    ASSERT_TRUE(app.change_problem_label("local-p-prob-c1", "squeal"));
    edits_done();
    EXPECT_EQ(problem_column("label", "local-p-prob-c1"), "squeal");
    workers_done();
    EXPECT_EQ(cloud_.request_count(), before) << "a problem the server has not named sends nothing yet";
    EXPECT_EQ(sync::pending_problem_ops(),
              (std::vector<sync::ProblemOp>{{sync::ProblemLabelOp{"local-p-prob-c1", "squeal"}}}))
        << "it waits for the server's id";
}

TEST_F(CaseEdits, ARenamedProblemKeepsItsNewLabelThroughTheOpenCaseAndQueuedSaves) {
    server_vehicle();
    // The open diagnostic belongs to the renamed problem; a save of it waits in the outbox, as
    // does a save of another problem.
    cases::CaseDetail open = detail("c-srv", "srv-d1", "ABC1D23");
    open.problem_client_uuid = "prob-srv";
    file_case(open);
    app.case_state.current_case = current_case_from_detail(open);
    cases::CasePayload waiting = payload("c-waiting", "ABC1D23");
    waiting.problem = cases::ProblemPayload{"prob-srv", "noise", std::nullopt};
    cases::CasePayload other = payload("c-other", "ABC1D23");
    other.problem = cases::ProblemPayload{"prob-other", "noise", std::nullopt};
    ASSERT_TRUE(sync::enqueue_case_payload(waiting));
    ASSERT_TRUE(sync::enqueue_case_payload(other));

    ASSERT_TRUE(app.change_problem_label("9f3c", "squeal"));
    edits_done();
    EXPECT_FALSE(notice());
    EXPECT_EQ(app.case_state.current_case->problem_label, "squeal");
    std::map<std::string, std::optional<std::string>> queued;
    const auto entries = sync::read_case_outbox(*sync::case_outbox_dir());
    ASSERT_TRUE(entries);
    for (const auto& e : *entries) queued[e.payload.client_uuid] = e.payload.problem->label;
    EXPECT_EQ(queued["c-waiting"], "squeal");
    EXPECT_EQ(queued["c-other"], "noise") << "another problem's save is left alone";

    // The next save of the open diagnostic sends the new label.
    ASSERT_TRUE(app.save_to_case(SaveRequest{.updated = true, .first_vector_capture = true}));
    wait_until([&] {
        const auto cases = cloud_.cases();
        auto it = cases.find("c-srv");
        return it != cases.end() && it->second.body.find(R"("label":"squeal")") != std::string::npos;
    });
    for (const auto& [uuid, c] : cloud_.cases()) {
        if (uuid == "c-other") continue;
        EXPECT_EQ(c.body.find(R"("label":"noise")"), std::string::npos) << uuid << ": " << c.body;
    }
}

TEST_F(CaseEdits, LocalOnlyStorageRefusesServerProblemsAndEditsLocalOnes) {
    server_vehicle();
    file_case(detail("c1", "", "XYZ9K88"));
    mode(settings::CaseStorageMode::LocalOnly);
    EXPECT_FALSE(app.change_problem_label("9f3c", "other"));
    frame();
    EXPECT_EQ(app.case_state.remote_case_notice, "local-mode-label-not-saved");
    EXPECT_EQ(app.open_case_dialog.unsaved_label, (ui::ProblemForm{"9f3c", "other"})) << "the label typed is lost";
    app.case_state.remote_case_notice.reset();
    EXPECT_EQ(problem_column("label", "9f3c"), "noise");
    EXPECT_FALSE(app.open_vehicle_editor("srv-v", "ABC1D23", "", "", "", {}));
    EXPECT_EQ(app.case_state.remote_case_notice, kRemoteVehicleNotice);
    EXPECT_FALSE(app.dialogs.edit_vehicle.open);

    app.case_state.remote_case_notice.reset();
    EXPECT_TRUE(app.change_problem_status("local-p-prob-c1", "resolved", ""));
    edits_done();
    EXPECT_EQ(problem_column("status", "local-p-prob-c1"), "resolved");
    EXPECT_TRUE(app.open_vehicle_editor("local-v-c1", "xyz-9k88", "Fiat", "", "", {}));
    EXPECT_EQ(app.dialogs.edit_vehicle.plate, "XYZ9K88");
    // The server vehicle was not among the browser's rows: its plate is still taken.
    frames_until([&] { return !app.dialogs.edit_vehicle.plates_pending; });
    EXPECT_EQ(app.dialogs.edit_vehicle.other_plates, std::vector<std::string>{"ABC1D23"});
    EXPECT_FALSE(app.case_state.remote_case_notice);
    EXPECT_EQ(cloud_.request_count(), 0u);
}

// Local-only storage chosen in another window after this one loaded cloud storage refuses what
// this window changes of the cloud's rows from then on, as if chosen here, also in a form opened
// before the switch and saved after it: the complaint and the resolution of a problem in the
// browser's forms, a vehicle's data in its editor, and a diagnostic in the save form. What was
// typed comes back with what was not saved; nothing changes here and nothing reaches the cloud.
TEST_F(CaseEdits, ChangesAfterLocalOnlyWasChosenInAnotherWindowAreRefused) {
    server_vehicle();
    ui::OpenCaseDialog& b = app.open_case_dialog;
    ui::EditVehicleDialog& editor = app.dialogs.edit_vehicle;
    const ui::ProblemForm label{"9f3c", "squeal"};
    const ui::ProblemForm notes{"9f3c", "belt"};
    // The browser's form opened by `start` while cloud storage holds (in_the_browser), and saved
    // by `save` once the other window chose local-only storage.
    const auto refused_in_the_browser = [&](ui::BrowserAction save, std::string_view message) {
        ui::open_case_dialog::apply_action(b, std::move(save));
        frame();
        frames_until([&] { return app.case_state.remote_case_notice.has_value(); });
        EXPECT_EQ(app.case_state.remote_case_notice, message);
        app.case_state.remote_case_notice.reset();
        edits_done();
        vehicle_shown();
    };
    struct Row {
        const char* name;
        std::function<void()> before_switch;
        std::function<void()> after_switch;
    };
    const Row rows[] = {
        {"rename", [&] { in_the_browser(ui::browser_action::StartEditLabel{0}); },
         [&] {
             refused_in_the_browser(ui::browser_action::SaveLabel{label.problem_id, label.text},
                                    "local-mode-label-not-saved");
             EXPECT_EQ(b.label_edit, label) << "the complaint typed is lost";
         }},
        {"resolution", [&] { in_the_browser(ui::browser_action::StartResolve{0}); },
         [&] {
             refused_in_the_browser(ui::browser_action::Resolve{notes.problem_id, notes.text},
                                    "local-mode-resolution-not-saved");
             EXPECT_EQ(b.resolve_edit, notes) << "the notes typed are lost";
         }},
        {"vehicle data",
         [&] {
             ASSERT_TRUE(app.open_vehicle_editor("srv-v", "ABC1D23", "", "", "", {}));
             frames_until([&] { return !editor.plates_pending; });
         },
         [&] {
             editor.plate = "QQQ1Q11";
             editor.make = "Fiat";
             editor.submit();
             ASSERT_TRUE(editor.result);
             frames_until([&] { return editor.open && !editor.error.empty(); });
             edits_done();
             EXPECT_EQ(editor.error, text("local-mode-vehicle-not-saved"));
             EXPECT_EQ(std::vector<std::string>({editor.plate, editor.make, editor.initial_plate}),
                       std::vector<std::string>({"QQQ1Q11", "Fiat", "ABC1D23"}))
                 << "what was typed is lost";
             EXPECT_EQ(column("SELECT plate FROM vehicles WHERE external_id = ?1", "srv-v"), "ABC1D23");
         }},
        {"diagnostic edit",
         [&] { ASSERT_TRUE(app.edit_diagnostic(detail("c-srv", "srv-d1", "ABC1D23"), "")); },
         [&] {
             ui::SaveCaseDialog& form = app.dialogs.save_case;
             form.conclusion = "new";
             form.submit();
             frame();
             edits_done();
             EXPECT_EQ(app.case_state.remote_case_notice, "local-mode-diagnostic-not-saved");
             EXPECT_TRUE(form.open && form.editing && form.conclusion == "new") << "the conclusion typed is lost";
             EXPECT_TRUE(app.case_state.edit_target && app.case_state.edit_target->diagnostic_id == "srv-d1");
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        start_this_window_with(settings::CaseStorageMode::CloudSync);
        app.case_state.remote_case_notice.reset();
        r.before_switch();
        ASSERT_NO_FATAL_FAILURE(choose_in_another_window(settings::CaseStorageMode::LocalOnly));
        r.after_switch();
        EXPECT_EQ(problem_column("label", "9f3c"), "noise");
        EXPECT_EQ(problem_column("status", "9f3c"), "open");
        EXPECT_EQ(find_case_detail(app.case_store.mirror, "srv-d1")->conclusion, "old");
        workers_done();
        EXPECT_EQ(cloud_.request_count(), 0u);
        EXPECT_EQ(sync::scan_outboxes(), 0u);
        app.dialogs.save_case.cancel();
        editor.open = false;
        b.label_edit.reset();
        b.resolve_edit.reset();
        b.unsaved_label.reset();
        b.unsaved_resolve.reset();
        b.notice.reset();
        b.open = false;
    }
}

// A vehicle's change asked for in cloud storage waits on the edits' worker behind an earlier
// edit that the mirror holds up; the other window chooses local-only storage meanwhile. When its
// turn comes the change is refused, and the editor comes back with what was typed.
TEST_F(CaseEdits, AVehicleChangeWaitingForItsTurnIsRefusedAfterLocalOnlyWasChosenInAnotherWindow) {
    server_vehicle();
    file_case(detail("c1", "", "XYZ9K88"));
    start_this_window_with(settings::CaseStorageMode::CloudSync);
    {
        std::unique_lock busy(app.case_store.mirror->mutex);
        ASSERT_TRUE(app.change_problem_label("local-p-prob-c1", "squeal"));  // held up by the mirror
        app.apply_edited_vehicle({"srv-v", "QQQ1Q11", "Fiat", "", "", "ABC1D23"});
        ASSERT_NO_FATAL_FAILURE(choose_in_another_window(settings::CaseStorageMode::LocalOnly));
    }
    const ui::EditVehicleDialog& editor = app.dialogs.edit_vehicle;
    frames_until([&] { return editor.open && !editor.error.empty(); });
    edits_done();
    EXPECT_EQ(editor.error, text("local-mode-vehicle-not-saved"));
    EXPECT_EQ(std::vector<std::string>({editor.plate, editor.make}), std::vector<std::string>({"QQQ1Q11", "Fiat"}));
    EXPECT_EQ(column("SELECT plate FROM vehicles WHERE external_id = ?1", "srv-v"), "ABC1D23");
    EXPECT_EQ(problem_column("label", "local-p-prob-c1"), "squeal") << "the earlier edit of a local row";
    workers_done();
    EXPECT_FALSE(cloud_heard_of(cloud_, {"srv-v", "QQQ1Q11"}));
    EXPECT_EQ(sync::scan_outboxes(), 0u);
}

// An edit asked for in cloud storage waits on the edits' worker behind an earlier edit that the
// mirror holds up (a sync pass holds the mirror for as long as its network calls take); the other
// window chooses local-only storage meanwhile. When its turn comes, the edit of what the cloud
// knows is refused: nothing changes here, nothing is queued and nothing reaches the cloud, and the
// form comes back with what was typed and a notice of what was not saved. A diagnostic filed here
// only that the cloud received while its edit waited is one the cloud knows by then.
TEST_F(CaseEdits, AnEditWaitingForItsTurnIsRefusedAfterLocalOnlyWasChosenInAnotherWindow) {
    server_vehicle();
    file_case(detail("c1", "", "XYZ9K88"));  // the earlier edit renames its problem
    file_case(detail("c2", "", "QQQ1Q11"));
    ui::OpenCaseDialog& b = app.open_case_dialog;
    ui::SaveCaseDialog& form = app.dialogs.save_case;
    const ui::ProblemForm label{"9f3c", "squeal"};
    const ui::ProblemForm notes{"9f3c", "belt"};
    // The save form on the diagnostic, which is also the open case, and what the user types.
    const auto editing = [&](const cases::CaseDetail& d) {
        app.case_state.current_case = current_case_from_detail(d);
        ASSERT_TRUE(app.edit_diagnostic(d, ""));
        frame();
        form.km = "123456";
        form.conclusion = "coil replaced";
        form.scanner_codes = "P0301";
    };
    const auto confirmed = [&] {
        form.submit();
        frame();
        ASSERT_FALSE(form.open);
    };
    const auto form_came_back = [&](const std::string& diagnostic, const std::string& plate) {
        EXPECT_TRUE(form.open && form.editing) << "the form is gone";
        EXPECT_EQ(std::vector<std::string>({form.plate, form.km, form.conclusion, form.scanner_codes}),
                  std::vector<std::string>({plate, "123456", "coil replaced", "P0301"}))
            << "what was typed is lost";
        EXPECT_TRUE(form.problem_locked);
        ASSERT_TRUE(app.case_state.edit_target);
        EXPECT_EQ(app.case_state.edit_target->diagnostic_id, diagnostic) << "the form edits another diagnostic";
        EXPECT_FALSE(b.open) << "the form takes the browser's place";
        ASSERT_TRUE(app.case_state.current_case);
        EXPECT_EQ(app.case_state.current_case->conclusion, "old") << "the open case keeps the refused edit";
        EXPECT_EQ(app.case_state.current_case->km, std::nullopt);
    };
    struct Row {
        const char* name;
        std::function<void()> open_form;  // in cloud storage
        // The change asked for while the earlier edit waits for the mirror, which the test holds:
        // `held` is the mirror's connection meanwhile.
        std::function<void(cases::mirror::MirrorConnection& held)> ask;
        std::string_view refusal;
        std::function<void()> came_back;
    };
    const Row rows[] = {
        {"rename", [&] { in_the_browser(ui::browser_action::StartEditLabel{0}); },
         [&](cases::mirror::MirrorConnection&) {
             ui::open_case_dialog::apply_action(b, ui::browser_action::SaveLabel{label.problem_id, label.text});
             frame();
         },
         "local-mode-label-not-saved", [&] { EXPECT_EQ(b.label_edit, label) << "the complaint typed is lost"; }},
        {"resolution", [&] { in_the_browser(ui::browser_action::StartResolve{0}); },
         [&](cases::mirror::MirrorConnection&) {
             ui::open_case_dialog::apply_action(b, ui::browser_action::Resolve{notes.problem_id, notes.text});
             frame();
         },
         "local-mode-resolution-not-saved", [&] { EXPECT_EQ(b.resolve_edit, notes) << "the notes typed are lost"; }},
        {"diagnostic the cloud knows", [&] { editing(detail("c-srv", "srv-d1", "ABC1D23")); },
         [&](cases::mirror::MirrorConnection&) { confirmed(); }, "local-mode-diagnostic-not-saved",
         [&] { form_came_back("srv-d1", "ABC1D23"); }},
        {"diagnostic the cloud received while its edit waited", [&] { editing(detail("c2", "", "QQQ1Q11")); },
         [&](cases::mirror::MirrorConnection& held) {
             confirmed();
             ASSERT_TRUE(cases::mirror::restore_case_external_id_on(held, "c2", "srv-d2"));
         },
         "local-mode-diagnostic-not-saved", [&] { form_came_back("local-d-c2", "QQQ1Q11"); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        start_this_window_with(settings::CaseStorageMode::CloudSync);
        r.open_form();
        {
            std::unique_lock busy(app.case_store.mirror->mutex);
            ASSERT_TRUE(app.change_problem_label("local-p-prob-c1", "squeal"));  // held up by the mirror
            r.ask(app.case_store.mirror->connection);
            ASSERT_NO_FATAL_FAILURE(choose_in_another_window(settings::CaseStorageMode::LocalOnly));
        }
        frames_until([&] { return app.case_state.remote_case_notice.has_value(); });
        edits_done();
        vehicle_shown();
        EXPECT_EQ(app.case_state.remote_case_notice, r.refusal);
        r.came_back();
        EXPECT_EQ(problem_column("label", "local-p-prob-c1"), "squeal") << "the earlier edit of a local row";
        EXPECT_EQ(problem_column("label", "9f3c"), "noise");
        EXPECT_EQ(problem_column("status", "9f3c"), "open");
        for (const char* id : {"srv-d1", "local-d-c2"}) {
            const auto stored = find_case_detail(app.case_store.mirror, id);
            ASSERT_TRUE(stored) << id;
            EXPECT_EQ(std::make_pair(stored->conclusion, stored->vehicle_km),
                      std::make_pair(std::optional<std::string>("old"), std::optional<int32_t>()))
                << id;
        }
        workers_done();
        EXPECT_EQ(cloud_.request_count(), 0u);
        EXPECT_TRUE(sync::pending_problem_ops().empty());
        EXPECT_EQ(sync::scan_outboxes(), 0u);
        app.case_state.remote_case_notice.reset();
        form.cancel();
        frame();
        app.case_state.current_case.reset();
        b.label_edit.reset();
        b.resolve_edit.reset();
        b.unsaved_label.reset();
        b.unsaved_resolve.reset();
        b.notice.reset();
        b.vehicle = {};
        b.open = false;
    }
}

// The browser's complaint and resolution forms of a server problem do not open once local-only
// storage was chosen in another window: the notice says that the problem is in the cloud.
TEST_F(CaseEdits, AProblemsFormsDoNotOpenAfterLocalOnlyWasChosenInAnotherWindow) {
    server_vehicle();
    start_this_window_with(settings::CaseStorageMode::CloudSync);
    ui::OpenCaseDialog& b = app.open_case_dialog;
    b.open = true;
    b.vehicle.vehicle_id = "srv-v";
    b.problems = {ui::ProblemRow{.client_uuid = "prob-srv", .id = "9f3c", .label = "noise"}};
    ASSERT_NO_FATAL_FAILURE(choose_in_another_window(settings::CaseStorageMode::LocalOnly));
    const ui::BrowserAction opens[] = {ui::browser_action::StartResolve{0}, ui::browser_action::StartEditLabel{0}};
    for (const ui::BrowserAction& open : opens) {
        SCOPED_TRACE(open.index());
        app.case_state.remote_case_notice.reset();
        ui::open_case_dialog::apply_action(b, open);
        EXPECT_FALSE(b.resolve_edit);
        EXPECT_FALSE(b.label_edit);
        EXPECT_EQ(app.case_state.remote_case_notice, kRemoteProblemNotice);
    }
}

TEST_F(CaseEdits, TheVehicleEditorOpensWhileTheMirrorIsBusyAndChecksEveryPlateOnceRead) {
    server_vehicle();
    file_case(detail("c1", "", "XYZ9K88"));
    mode(settings::CaseStorageMode::LocalOnly);
    ui::EditVehicleDialog& d = app.dialogs.edit_vehicle;
    {
        // A sync pass holds the mirror: the dialog still opens at once, with the browser's plates.
        std::lock_guard busy(app.case_store.mirror->mutex);
        auto opened = std::async(std::launch::async,
                                 [&] { return app.open_vehicle_editor("local-v-c1", "XYZ9K88", "", "", "", {"QQQ1Q11"}); });
        ASSERT_EQ(opened.wait_for(std::chrono::seconds(3)), std::future_status::ready) << "opening waited for the mirror";
        EXPECT_TRUE(opened.get());
        EXPECT_TRUE(d.open);
        EXPECT_TRUE(d.plates_pending);
        // A plate the browser listed is refused at once.
        d.plate = "QQQ1Q11";
        d.submit();
        EXPECT_EQ(d.error, text("edit-vehicle-plate-taken"));
        // The server vehicle's plate, which the browser did not list: the save waits for the rest.
        d.plate = "ABC1D23";
        d.submit();
        EXPECT_TRUE(d.open);
        EXPECT_FALSE(d.result);
        EXPECT_TRUE(d.submit_waiting);
    }
    frames_until([&] { return !d.plates_pending; });
    EXPECT_TRUE(d.open);
    EXPECT_FALSE(d.result);
    EXPECT_EQ(d.error, text("edit-vehicle-plate-taken"));

    // A free plate saves at once now that every plate is known.
    d.plate = "KKK2K22";
    d.submit();
    ASSERT_TRUE(d.result);
    EXPECT_EQ(d.result->plate, "KKK2K22");
}

TEST_F(CaseEdits, AnEditThatCannotBeQueuedSaysSo) {
    server_vehicle();
    install(true, /*with_key=*/false);
    ASSERT_TRUE(app.change_problem_label("9f3c", "squeal"));
    edits_done();
    EXPECT_EQ(notice(), text("case-edit-not-queued", {{"error", "no data key to seal cases metadata"}}));

    // A mirror that refuses the change: nothing is queued and the failure is shown.
    exec("DROP TABLE problems");
    ASSERT_TRUE(app.change_problem_status("9f3c", "resolved", ""));
    edits_done();
    ASSERT_TRUE(notice());
    EXPECT_NE(notice()->find("no such table"), std::string::npos) << *notice();
}

TEST_F(CaseEdits, ALabelOrResolutionTheMirrorRefusesComesBackInTheBrowsersForm) {
    mode(settings::CaseStorageMode::LocalOnly);
    file_case(detail("c1", "", "ABC1D23"));
    exec("CREATE TRIGGER refuse BEFORE UPDATE ON problems BEGIN SELECT RAISE(ABORT, 'refused'); END");
    ui::OpenCaseDialog& b = app.open_case_dialog;
    b.open = true;
    b.vehicle.vehicle_id = "local-v-c1";
    const ui::ProblemForm label{"local-p-prob-c1", "squeal"};
    const ui::ProblemForm notes{"local-p-prob-c1", "belt replaced"};
    for (const bool resolving : {false, true}) {
        SCOPED_TRACE(resolving ? "resolution" : "label");
        if (resolving) {
            ui::open_case_dialog::apply_action(b, ui::browser_action::StartResolve{0});
            ui::open_case_dialog::apply_action(b, ui::browser_action::Resolve{notes.problem_id, notes.text});
        } else {
            ui::open_case_dialog::apply_action(b, ui::browser_action::SaveLabel{label.problem_id, label.text});
        }
        b.notice.reset();
        frame();
        notice_shown();
        EXPECT_NE(notice().value_or("").find("refused"), std::string::npos) << notice().value_or("");
        edits_done();
        vehicle_shown();
        EXPECT_EQ(b.label_edit, resolving ? std::nullopt : std::optional(label));
        EXPECT_EQ(b.resolve_edit, resolving ? std::optional(notes) : std::nullopt);
        EXPECT_EQ(problem_column("label", "local-p-prob-c1"), "noise");
        EXPECT_EQ(problem_column("status", "local-p-prob-c1"), "open");
    }
}

TEST_F(CaseEdits, EditsOfAProblemTheServerHasNotNamedYetReachTheCloudOnceAVehicleDetailNamesIt) {
    // A first diagnostic's problem has only its local id until a vehicle's detail brings the
    // server's. A rename and a resolution made meanwhile wait for that id and then go out under
    // it; the server's older row does not undo them here. The diagnostic's save may still wait
    // in the outbox at the time of the edits (it then carries them too; the cloud has it from a
    // send whose answer was lost), or be delivered already while the problem drain's own look-up
    // of its vehicle meets a server fault.
    struct Case {
        const char* name;
        bool save_waiting;
    };
    const Case table[] = {{"save still queued", true}, {"save delivered, the drain's look-up failing", false}};
    int n = 0;
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        ++n;
        const std::string uuid = fmt::format("c{}", n), plate = fmt::format("ABC{}D23", n);
        const std::string problem_uuid = "prob-" + uuid, local = "local-p-" + problem_uuid;
        const std::string server = fmt::format("srv-p{}", n), vehicle = fmt::format("srv-v{}", n);
        file_case(detail(uuid, "", plate));
        if (c.save_waiting) {
            cases::CasePayload waiting = payload(uuid, plate);
            waiting.problem = cases::ProblemPayload{problem_uuid, "noise", std::nullopt};
            ASSERT_TRUE(sync::enqueue_case_payload(waiting));
        } else {
            sync::mark_case_delivered(uuid, fmt::format("srv-d{}", n));
            // The plate look-ups of the passes the two edits start. The drain's own later pass,
            // which they ask for, waits beyond the test: the browser's detail names the problem.
            cloud_.script("GET", "/cases/vehicles", {.status = 503}, 2);
            sync::set_retry_timings({10min, 10min});
        }

        const size_t before = cloud_.request_count();
        ASSERT_TRUE(app.change_problem_label(local, "squeal"));
        ASSERT_TRUE(app.change_problem_status(local, "resolved", "belt replaced"));
        edits_done();
        EXPECT_FALSE(notice());
        workers_done();
        const auto sent = cloud_.requests();
        for (size_t i = before; i < sent.size(); ++i) {
            EXPECT_FALSE(sent[i].target.starts_with("/cases/problems/")) << "sent unnamed: " << sent[i].target;
        }
        EXPECT_EQ(sync::pending_problem_ops().size(), 2u);
        EXPECT_EQ(cases::api::last_cloud_failure_ms(), 0u);
        if (c.save_waiting) {
            const auto entries = sync::read_case_outbox(*sync::case_outbox_dir());
            ASSERT_TRUE(entries);
            ASSERT_EQ(entries->size(), 1u);
            EXPECT_EQ(entries->front().payload.problem, (cases::ProblemPayload{problem_uuid, "squeal", std::nullopt}));
        }

        // The cloud names the problem and still holds its old label and status.
        const json diagnostic = {{"externalId", fmt::format("srv-d{}", n)}, {"clientUuid", uuid}};
        const json problem = {{"externalId", server},  {"clientUuid", problem_uuid},
                              {"label", "noise"},      {"status", "open"},
                              {"diagnostics", {diagnostic}}};
        cloud_.put_vehicle({{"externalId", vehicle}, {"plate", plate}},
                           json{{"externalId", vehicle}, {"plate", plate}, {"problems", {problem}}});
        app.open_case_dialog.vehicle_detail_request = vehicle;
        const auto& rows = app.open_case_dialog.problems;
        frames_until([&] { return rows.size() == 1 && rows.front().id == server; });
        EXPECT_EQ(rows.front().label, "squeal");
        EXPECT_EQ(rows.front().status, "resolved");
        EXPECT_EQ(column("SELECT label FROM problems WHERE external_id = ?1", server), "squeal");
        EXPECT_EQ(column("SELECT status FROM problems WHERE external_id = ?1", server), "resolved");
        EXPECT_FALSE(column("SELECT external_id FROM problems WHERE external_id = ?1", local));

        wait_until([&] {
            return posted("/cases/problems/" + server + "/label", R"({"label":"squeal"})") &&
                   posted("/cases/problems/" + server + "/status", R"({"notes":"belt replaced","status":"resolved"})");
        });
        workers_done();
        const auto left = sync::read_problem_outbox(*sync::problem_outbox_dir());
        ASSERT_TRUE(left);
        EXPECT_TRUE(left->empty());
    }
}

TEST_F(CaseEdits, EditsOfAProblemTheServerHasNotNamedYetReachTheCloudOnceItHasTheCaseWithoutTheBrowser) {
    // A first diagnostic's problem renamed and resolved before the server named it: once the
    // cloud has the diagnostic, the edits reach it under the problem's server id with no browser
    // opened, whenever the case went out: after the edits (a save's own drains), before them
    // (the edits' own drain), or in an earlier run that left the edits queued (the start-up run).
    // The count of waiting work shows them meanwhile.
    cloud_.derive_vehicles_from_cases();
    enum class When : uint8_t { EditsWhileQueued, EditsAfterDelivery, LeftByAnEarlierRun };
    struct Case {
        const char* name;
        When when;
    };
    const Case table[] = {{"edits while the case waits", When::EditsWhileQueued},
                          {"edits after the case went out", When::EditsAfterDelivery},
                          {"edits left by an earlier run", When::LeftByAnEarlierRun}};
    int n = 0;
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        ++n;
        const std::string uuid = fmt::format("c{}", n), plate = fmt::format("ABC{}D23", n);
        const std::string problem_uuid = "prob-" + uuid, local = "local-p-" + problem_uuid;
        const size_t before = cloud_.request_count();
        file_case(detail(uuid, "", plate));
        cases::CasePayload saved = payload(uuid, plate);
        saved.problem = cases::ProblemPayload{problem_uuid, "noise", std::nullopt};
        ASSERT_TRUE(sync::enqueue_case_payload(saved));
        auto edit = [&] {
            ASSERT_TRUE(app.change_problem_label(local, "squeal"));
            ASSERT_TRUE(app.change_problem_status(local, "resolved", "belt replaced"));
            edits_done();
            EXPECT_FALSE(notice());
        };
        if (c.when == When::EditsWhileQueued) {
            edit();
            workers_done();
            EXPECT_EQ(sync::scan_outboxes(), 2u) << "the case, and its problem's edits";
        }
        sync::drain_case_outbox();
        if (c.when == When::EditsAfterDelivery) edit();
        if (c.when == When::LeftByAnEarlierRun) {
            workers_done();
            ASSERT_TRUE(sync::queue_problem_op({sync::ProblemLabelOp{local, "squeal"}}));
            ASSERT_TRUE(sync::queue_problem_op({sync::ProblemStatusOp{local, "resolved", "belt replaced"}}));
            EXPECT_EQ(sync::scan_outboxes(), 1u) << "the problem's edits";
            sync::startup_sync_run({});
        }

        wait_until([&] {
            const auto p = cloud_.problem(problem_uuid);
            return p && p->value("label", "") == "squeal" && p->value("status", "") == "resolved";
        });
        const std::string server = cloud_.problem(problem_uuid)->value("externalId", "");
        wait_until([&] {
            return posted("/cases/problems/" + server + "/label", R"({"label":"squeal"})") &&
                   posted("/cases/problems/" + server + "/status", R"({"notes":"belt replaced","status":"resolved"})");
        });
        workers_done();
        EXPECT_EQ(sync::scan_outboxes(), 0u);
        EXPECT_FALSE(app.open_case_dialog.open);
        size_t details = 0;
        const auto sent = cloud_.requests();
        for (size_t i = before; i < sent.size(); ++i) {
            details += sent[i].method == "GET" && sent[i].target.starts_with("/cases/vehicles/");
        }
        // Edits made one by one after delivery may each start a drain that asks again.
        if (c.when == When::EditsAfterDelivery) EXPECT_GE(details, 1u);
        else EXPECT_EQ(details, 1u);
    }
}

TEST_F(CaseEdits, AResolutionWhileASaveThatReopensTheProblemWaitsGoesOutAsTheStatusChangeAlone) {
    // The save no longer reopens the problem (a case payload never carries another status than
    // "open"); the resolution goes out as the problem's own status change, once the problem has
    // its server id, so the cloud ends with the problem resolved.
    cloud_.derive_vehicles_from_cases();
    struct Case {
        const char* name;
        bool server_problem;
    };
    const Case table[] = {{"a problem the server named", true}, {"a problem the server has not named yet", false}};
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        std::string problem_id, problem_uuid, plate;
        if (c.server_problem) {
            server_vehicle();
            problem_id = "9f3c";
            problem_uuid = "prob-srv";
            plate = "ABC1D23";
            const json problem = {{"externalId", problem_id}, {"clientUuid", problem_uuid}, {"label", "noise"},
                                  {"status", "resolved"},     {"diagnostics", json::array()}};
            cloud_.put_vehicle({{"externalId", "srv-v"}, {"plate", plate}},
                               json{{"externalId", "srv-v"}, {"plate", plate}, {"problems", {problem}}});
        } else {
            plate = "XYZ9K88";
            file_case(detail("c1", "", plate));
            problem_id = "local-p-prob-c1";
            problem_uuid = "prob-c1";
        }
        const std::string case_uuid = c.server_problem ? "c-reopen" : "c1";
        cases::CasePayload reopening = payload(case_uuid, plate);
        reopening.problem = cases::ProblemPayload{problem_uuid, "noise", "open"};
        ASSERT_TRUE(sync::enqueue_case_payload(reopening));

        ASSERT_TRUE(app.change_problem_status(problem_id, "resolved", "belt replaced"));
        edits_done();
        EXPECT_FALSE(notice());
        const auto entries = sync::read_case_outbox(*sync::case_outbox_dir());
        ASSERT_TRUE(entries);
        ASSERT_EQ(entries->size(), 1u);
        EXPECT_EQ(entries->front().payload.problem, (cases::ProblemPayload{problem_uuid, "noise", std::nullopt}));

        sync::drain_case_outbox();
        EXPECT_TRUE(posted_case_with(fmt::format(R"("problem":{{"clientUuid":"{}","label":"noise"}})", problem_uuid)));
        wait_until([&] {
            const auto p = cloud_.problem(problem_uuid);
            if (!p) return false;
            const std::string server = p->value("externalId", "");
            return p->value("status", "") == "resolved" &&
                   posted("/cases/problems/" + server + "/status", R"({"notes":"belt replaced","status":"resolved"})");
        });
        workers_done();
    }
}

// ---- vehicles ------------------------------------------------------------------------------

TEST_F(CaseEdits, APlateChangeMovesQueuedCasesAndTheOpenCase) {
    mode(settings::CaseStorageMode::LocalOnly);  // no drain takes the queued cases meanwhile
    file_case(detail("c1", "", "ABC1D23"));
    ASSERT_TRUE(sync::enqueue_case_payload(payload("q1", "abc-1d23")));
    ASSERT_TRUE(sync::enqueue_case_payload(payload("q2", "XYZ9K88")));
    const auto dir = *sync::case_outbox_dir();
    const auto other_before = sync::open_sealed_file(*sync::case_record_path(dir, "q2"), 1 << 20);
    app.case_state.current_case = current_case_from_detail(detail("c1", "", "abc1d23"));

    app.apply_edited_vehicle({"local-v-c1", "QQQ1Q11", "Fiat", "", "", "ABC1D23"});
    edits_done();
    EXPECT_EQ(notice(), text("edit-vehicle-saved"));
    EXPECT_EQ(app.open_case_dialog.vehicle_list_request, "") << "the list is loaded again";
    EXPECT_EQ(column("SELECT plate FROM vehicles WHERE external_id = ?1", "local-v-c1"), "QQQ1Q11");
    EXPECT_EQ(column("SELECT vehicle_make FROM vehicles WHERE external_id = ?1", "local-v-c1"), "Fiat");
    EXPECT_FALSE(column("SELECT owner_name FROM vehicles WHERE external_id = ?1", "local-v-c1")) << "blank is NULL";
    const auto queued = sync::read_case_outbox(dir);
    ASSERT_TRUE(queued);
    for (const auto& e : *queued) {
        EXPECT_EQ(e.payload.plate, e.payload.client_uuid == "q1" ? "QQQ1Q11" : "XYZ9K88");
    }
    EXPECT_EQ(sync::open_sealed_file(*sync::case_record_path(dir, "q2"), 1 << 20), other_before);
    EXPECT_EQ(app.case_state.current_case->plate, "QQQ1Q11");
}

TEST_F(CaseEdits, AServerVehicleWhoseChangeCannotBeQueuedKeepsItsQueuedCases) {
    server_vehicle();
    ASSERT_TRUE(sync::enqueue_case_payload(payload("q1", "ABC1D23")));
    install(true, /*with_key=*/false);
    app.case_state.current_case = current_case_from_detail(detail("c1", "", "ABC1D23"));
    app.apply_edited_vehicle({"srv-v", "QQQ1Q11", "", "", "", "ABC1D23"});
    edits_done();
    EXPECT_EQ(notice(), text("case-edit-not-queued", {{"error", "no data key to seal cases metadata"}}));
    EXPECT_EQ(sync::read_case_outbox(*sync::case_outbox_dir())->front().payload.plate, "ABC1D23");
    EXPECT_EQ(app.case_state.current_case->plate, "ABC1D23");
}

TEST_F(CaseEdits, AVehicleChangeTheMirrorRefusesBringsBackTheDialogWithWhatWasTyped) {
    mode(settings::CaseStorageMode::LocalOnly);
    file_case(detail("c1", "", "ABC1D23"));
    ASSERT_TRUE(sync::enqueue_case_payload(payload("q1", "ABC1D23")));
    exec("DROP TABLE vehicles");
    app.dialogs.edit_vehicle.result = ui::EditVehicleResult{"local-v-c1", "QQQ1Q11", "Fiat", "Uno", "Ana", "ABC1D23"};
    frame();
    edits_done();
    ASSERT_TRUE(notice());
    EXPECT_NE(notice()->find("no such table"), std::string::npos) << *notice();
    const ui::EditVehicleDialog& d = app.dialogs.edit_vehicle;
    ASSERT_TRUE(d.open);
    EXPECT_EQ(d.error, notice());
    EXPECT_EQ(std::vector<std::string>({d.plate, d.make, d.model, d.owner, d.initial_plate}),
              std::vector<std::string>({"QQQ1Q11", "Fiat", "Uno", "Ana", "ABC1D23"}));
    EXPECT_EQ(sync::read_case_outbox(*sync::case_outbox_dir())->front().payload.plate, "ABC1D23")
        << "the queued cases stay with the stored plate";
}

TEST_F(CaseEdits, RetargetingWaitsForTheCaseOutboxLock) {
    ASSERT_TRUE(sync::enqueue_case_payload(payload("q1", "ABC1D23")));
    const auto dir = *sync::case_outbox_dir();
    std::unique_lock held(sync::folder_lock(dir));
    auto moved = std::async(std::launch::async, [] { return retarget_queued_cases("ABC1D23", "QQQ1Q11"); });
    EXPECT_EQ(moved.wait_for(std::chrono::milliseconds(150)), std::future_status::timeout);
    held.unlock();
    ASSERT_TRUE(moved.get());
    EXPECT_EQ(sync::read_case_outbox(dir)->front().payload.plate, "QQQ1Q11");
}

// ---- deletions -----------------------------------------------------------------------------

TEST_F(CaseEdits, DeletingALocalDiagnosticRemovesItEverywhere) {
    mode(settings::CaseStorageMode::LocalOnly);
    file_case(detail("c1", "", "ABC1D23"));
    file_case(detail("c2", "", "ABC1D23"));
    ASSERT_TRUE(sync::enqueue_case_payload(payload("c1", "ABC1D23")));
    ASSERT_TRUE(sync::enqueue_case_payload(payload("c2", "ABC1D23")));
    app.case_state.current_case = current_case_from_detail(detail("c1", "", "ABC1D23"));
    app.open_case_dialog.vehicle.vehicle_id = "local-v-c1";

    app.delete_diagnostic("local-d-c1");
    edits_done();
    EXPECT_EQ(app.open_case_dialog.vehicle_detail_request, "local-v-c1") << "the opened vehicle is read again";
    EXPECT_EQ(app.canvas.status_hint, text("open-diag-deleted"));
    EXPECT_FALSE(app.case_state.current_case) << "the open diagnostic was deleted";
    EXPECT_EQ(tombstones(), (std::vector<sync::Tombstone>{{sync::CaseTombstone{"c1", std::nullopt}}}));
    EXPECT_FALSE(sync::has_queued_case("c1"));
    EXPECT_TRUE(sync::has_queued_case("c2"));
    EXPECT_FALSE(find_case_detail(app.case_store.mirror, "local-d-c1"));
    EXPECT_TRUE(find_case_detail(app.case_store.mirror, "local-d-c2"));
    EXPECT_FALSE(column("SELECT client_uuid FROM diagnostics WHERE external_id = ?1", "local-d-c1"));
    EXPECT_EQ(cloud_.request_count(), 0u) << "local-only storage starts no drain";
}

TEST_F(CaseEdits, ADeletionThatCannotBeMadeLeavesEverythingInPlace) {
    mode(settings::CaseStorageMode::LocalOnly);
    file_case(detail("c1", "", "ABC1D23"));
    ASSERT_TRUE(sync::enqueue_case_payload(payload("c1", "ABC1D23")));

    // A "local-d-" without its uuid names no case.
    app.delete_diagnostic("local-d-");
    edits_done();
    EXPECT_EQ(app.canvas.status_hint, text("open-diag-delete-failed"));
    EXPECT_TRUE(tombstones().empty());
    EXPECT_TRUE(sync::has_queued_case("c1"));

    // The mirror refuses: its rows stay (rolled back) and so do the files.
    exec("DROP TABLE case_details");
    app.delete_diagnostic("local-d-c1");
    edits_done();
    EXPECT_EQ(app.canvas.status_hint, text("open-diag-delete-failed"));
    EXPECT_TRUE(column("SELECT client_uuid FROM diagnostics WHERE external_id = ?1", "local-d-c1"));
    EXPECT_TRUE(sync::has_queued_case("c1"));
}

// A diagnostic filed here keeps its "local-d-" id in the browser once delivered; deleted by that
// id, its copy leaves the cloud: one delivered before the deletion, and one delivered while the
// deletion runs (after it looked the case's server id up, before it removed its files).
TEST_F(CaseEdits, ADeliveredDiagnosticDeletedByItsLocalIdLeavesTheCloud) {
    for (const bool during : {false, true}) {
        SCOPED_TRACE(during ? "delivered during the deletion" : "delivered before the deletion");
        const std::string uuid = during ? "c2" : "c1";
        const std::string id = "local-d-" + uuid;
        file_case(detail(uuid, "", "ABC1D23"));
        ASSERT_TRUE(sync::enqueue_case_payload(payload(uuid, "ABC1D23")));
        std::string server_id;  // read before the deletion takes the copy away
        if (during) {
            const auto d = resolve_deletion(app.case_store.mirror, id);
            ASSERT_TRUE(d);
            ASSERT_EQ(sync::drain_case_outbox(), 1u);
            server_id = cloud_.cases().at(uuid).external_id;
            ASSERT_TRUE(delete_everywhere(app.case_store.mirror, {*d}, std::nullopt));
            sync::delete_drain_thread_body();
        } else {
            ASSERT_EQ(sync::drain_case_outbox(), 1u);
            server_id = cloud_.cases().at(uuid).external_id;
            EXPECT_TRUE(column("SELECT client_uuid FROM diagnostics WHERE external_id = ?1", id))
                << "the browser shows the delivered diagnostic under its local id";
            app.delete_diagnostic(id);
            edits_done();
            EXPECT_EQ(app.canvas.status_hint, text("open-diag-deleted"));
        }
        wait_until([&] { return deleted_in_cloud(server_id); });
        wait_until([] { return tombstones().empty(); });
        EXPECT_FALSE(cloud_.cases().contains(uuid));
        EXPECT_EQ(sync::delivered_external_id(uuid), std::nullopt);
    }
}

// The cloud holds the upload of a diagnostic that the browser deletes meanwhile, through the
// save's own drain: the deletion waits for the upload's answer (a copy deleted before it would be
// made again by it) and then deletes the copy it made. A new case, and the edit of a delivered
// one.
TEST_F(CaseEdits, ADiagnosticDeletedWhileItsUploadIsHeldLeavesTheCloudOnceTheUploadIsAnswered) {
    install(true, true, 3 * test_support::kPatience);  // the held answer is not given up by the client
    for (const bool delivered_before : {false, true}) {
        SCOPED_TRACE(delivered_before ? "edit of a delivered case" : "new case");
        const std::string uuid = delivered_before ? "c2" : "c1";
        const std::string server_id = "srv-" + uuid;
        const std::string ack = R"({"externalId":")" + server_id + R"(","clientUuid":")" + uuid + R"(","status":"saved"})";
        file_case(detail(uuid, "", "ABC1D23"));
        if (delivered_before) {
            cloud_.script("POST", "/cases", {.status = 201, .body = ack});
            ASSERT_TRUE(sync::enqueue_case_payload(payload(uuid, "ABC1D23")));
            ASSERT_EQ(sync::drain_case_outbox(), 1u);
        }
        test_support::HeldReply upload({.status = 201, .body = ack});
        cloud_.script("POST", "/cases", upload.reply());

        ASSERT_TRUE(sync::enqueue_case_payload(payload(uuid, "ABC1D23")));
        start_upload_drains();
        wait_until([&] { return upload.held(); });
        app.delete_diagnostic("local-d-" + uuid);
        edits_done();
        EXPECT_EQ(app.canvas.status_hint, text("open-diag-deleted"));
        ASSERT_TRUE(test_support::threads_ended("cases-delete-drain"));
        EXPECT_FALSE(deleted_in_cloud(server_id)) << "deleted before the upload's answer, which makes the copy again";
        upload.release();

        wait_until([&] { return deleted_in_cloud(server_id); });
        wait_until([] { return tombstones().empty(); });
        workers_done();
    }
}

TEST_F(CaseEdits, ADeletedVehicleIsGoneHereAndInTheCloudAndStaysGone) {
    server_vehicle();
    cloud_.put_case_detail("srv-d1", detail("c-srv", "srv-d1", "ABC1D23").to_json());
    cloud_.put_vehicle({{"externalId", "srv-v"}, {"plate", "ABC1D23"}},
                       json{{"externalId", "srv-v"}, {"problems", json::array()}});
    cloud_.put_vehicle({{"externalId", "srv-w"}, {"plate", "XYZ9K88"}});
    // A vehicle of this computer whose detail was never stored: its diagnostics are found by
    // their rows.
    file_case(detail("c1", "", "QQQ1Q11"));
    ASSERT_TRUE(sync::enqueue_case_payload(payload("c1", "QQQ1Q11")));
    mode(settings::CaseStorageMode::LocalOnly);
    app.delete_vehicle("local-v-c1", "QQQ1Q11");
    edits_done();
    EXPECT_FALSE(sync::has_queued_case("c1"));
    EXPECT_FALSE(find_case_detail(app.case_store.mirror, "local-d-c1"));
    mode(settings::CaseStorageMode::CloudSync);

    app.case_state.current_case = current_case_from_detail(detail("other", "", "abc-1d23"));
    app.open_case_dialog.vehicle_list_request.reset();
    app.delete_vehicle("srv-v", "ABC1D23");
    edits_done();
    EXPECT_EQ(app.canvas.status_hint, text("open-vehicle-deleted"));
    EXPECT_FALSE(app.case_state.current_case) << "the open case had the deleted plate";
    EXPECT_FALSE(app.open_case_dialog.vehicle_list_request) << "no vehicle left here: the browser keeps its own empty list";
    EXPECT_FALSE(cases::mirror::load_vehicle_detail(app.case_store.mirror, "srv-v"));
    wait_until([&] { return cloud_.vehicle_count() == 1 && !cloud_.has_case_detail("srv-d1"); });
    wait_until([] { return tombstones().empty(); });

    // The next refresh of the list does not bring it back.
    auto [tx, rx] = util::make_channel<sync::CaseUiMessage>();
    sync::apply_vehicle_list(tx, 1, "", {}, app.case_store.mirror);
    auto message = rx.try_recv();
    ASSERT_TRUE(message.has_value());
    const auto& list = std::get<sync::VehicleListResultMessage>(*message.value);
    ASSERT_TRUE(list.result);
    ASSERT_EQ(list.result->size(), 1u);
    EXPECT_EQ(list.result->front().external_id, "srv-w");
    for (const auto& v : cases::mirror::list_vehicles(app.case_store.mirror, std::nullopt)) {
        EXPECT_NE(v.external_id, "srv-v");
    }
}

// A case restored from a backup while a vehicle deletion waited for the cloud goes out once a
// deletion made in the browser has sent what held it back, in that deletion's own drain thread:
// no other run of the drains follows here.
TEST_F(CaseEdits, ABrowserDeletionSendsTheRestoredCasesItsDrainLetsGo) {
    struct NoRetryRun {
        NoRetryRun() { sync::set_retry_run([] {}); }
        ~NoRetryRun() { sync::set_retry_run({}); }
    } no_retry_run;
    server_vehicle();
    cloud_.put_case_detail("srv-d1", detail("c-srv", "srv-d1", "ABC1D23").to_json());
    ASSERT_TRUE(sync::write_tombstone({sync::VehicleTombstone{"srv-gone"}}));
    {
        // What an import commits for a restored case: the case, its mark and the flag.
        const cases::CaseDetail restored = detail("restored", "", "QQQ1Q11");
        std::lock_guard lock(app.case_store.mirror->mutex);
        auto& c = app.case_store.mirror->connection;
        ASSERT_TRUE(c.exec("BEGIN IMMEDIATE"));
        ASSERT_TRUE(cases::mirror::upsert_case_detail(c, restored));
        ASSERT_TRUE(cases::mirror::upsert_case_rows(c, restored));
        ASSERT_TRUE(sync::prepare_restore_queue(c));
        ASSERT_TRUE(sync::mark_restored_case(c, "restored"));
        ASSERT_TRUE(sync::raise_restore_flag());
        ASSERT_TRUE(c.exec("COMMIT"));
    }

    app.delete_diagnostic("srv-d1");
    edits_done();
    EXPECT_EQ(app.canvas.status_hint, text("open-diag-deleted"));
    wait_until([&] { return tombstones().empty(); });
    wait_until([&] { return cloud_.cases().contains("restored"); });
    wait_until([] { return !sync::restore_flag_raised(); });
}

// Deleting a vehicle forgets its diagnostics in the delivered-cases map with one write: the map
// holds every case ever delivered, so a write per diagnostic would grow with the square of the
// store.
TEST_F(CaseEdits, ADeletedVehicleForgetsItsDiagnosticsWithOneWriteOfTheDeliveredMap) {
    constexpr int kDiagnostics = 12;
    server_vehicle(kDiagnostics);
    sync::DeliveredMap delivered{{"other", "srv-other"}};
    for (int i = 1; i <= kDiagnostics; ++i) delivered[i == 1 ? "c-srv" : fmt::format("c-srv-{}", i)] = fmt::format("srv-d{}", i);
    const auto map = config_dir() / sync::kDeliveredFile;
    ASSERT_TRUE(sync::write_json_map_atomic(map, delivered));
    // Pictures waiting for upload: two of the vehicle's diagnostics and another case's.
    const std::vector<uint8_t> bytes(16, 7);
    const std::filesystem::path media_outbox = *cases::media_outbox::dir();
    for (const auto& [media, owner] : {std::pair{"m1", "c-srv"}, {"m2", "c-srv-2"}, {"m3", "other"}}) {
        ASSERT_TRUE(cases::media_outbox::stage(media_outbox, {media, owner, "cap", "screenshot", "image/png", std::nullopt},
                                               bytes));
    }

    const int writes = cases_test::delivered_map_writes(config_dir(), [&] {
        app.delete_vehicle("srv-v", "ABC1D23");
        edits_done();
    });
    EXPECT_EQ(app.canvas.status_hint, text("open-vehicle-deleted"));
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(sync::read_json_map(map), (sync::DeliveredMap{{"other", "srv-other"}}));
    EXPECT_FALSE(cases::media_outbox::find_pending_media("m1"));
    EXPECT_FALSE(cases::media_outbox::find_pending_media("m2"));
    EXPECT_TRUE(cases::media_outbox::find_pending_media("m3")) << "another case's picture stays queued";
}

// The cached media of deleted diagnostics are found in one walk of the cache's index under one
// hold of its lock, however many diagnostics go: the index holds every cached item, and a vehicle
// of hundreds of diagnostics walked it twice per diagnostic.
TEST_F(CaseEdits, DeletedDiagnosticsLeaveTheCacheInOneWalkOfItsIndex) {
    namespace mc = cases::media_cache;
    const std::vector<uint8_t> bytes(16, 3);
    auto local = [&](const char* id, const char* case_id) {
        ASSERT_TRUE(mc::insert({id, case_id, "cap", "screenshot", "image/png", std::nullopt}, bytes));
    };
    auto downloaded = [&](const char* id, std::optional<std::string> case_id, const char* server_id) {
        ASSERT_TRUE(mc::store_download(id, std::move(case_id), server_id, "screenshot", std::nullopt, bytes));
    };
    local("own-local", "c-1");
    downloaded("own-downloaded", std::string("c-1"), "srv-1");
    downloaded("filed-under-server", std::nullopt, "srv-1");
    downloaded("kept-here", std::nullopt, "srv-2");
    ASSERT_EQ(mc::mark_cases_local_only(std::vector<std::pair<std::string, std::string>>{{"", "srv-2"}}), 1u);
    local("other-case", "c-9");
    downloaded("other-server", std::string("c-8"), "srv-8");

    std::vector<DiagnosticDeletion> deletions{{"srv-1", "c-1", "srv-1"}, {"srv-2", std::nullopt, "srv-2"}};
    for (int i = 0; i < 40; ++i) deletions.push_back({fmt::format("srv-x{}", i), fmt::format("c-x{}", i), fmt::format("srv-x{}", i)});
    const uint64_t locks = mc::index_locks_on_this_thread();
    remove_diagnostic_files(deletions);
    EXPECT_EQ(mc::index_locks_on_this_thread() - locks, 1u);

    const struct {
        const char* id;
        bool stays;
    } rows[] = {{"own-local", false},  {"own-downloaded", false}, {"filed-under-server", false},
                {"kept-here", true},   {"other-case", true},      {"other-server", true}};
    for (const auto& row : rows) EXPECT_EQ(mc::is_cached(row.id), row.stays) << row.id;
}

// A deletion takes its cases' pictures out of the media outbox without reading the record of
// every item waiting there: after a restore that has not gone out yet, thousands wait.
TEST_F(CaseEdits, DeletedDiagnosticsLeaveTheMediaOutboxWithoutReadingEveryWaitingItem) {
    constexpr int kWaiting = 200;
    const std::filesystem::path outbox = *cases::media_outbox::dir();
    // Items of other cases, as another window of the program left them.
    for (int i = 0; i < kWaiting; ++i) {
        const cases::MediaMeta m{fmt::format("w-{}", i), fmt::format("restored-{}", i), "cap", "screenshot", "image/png",
                                 std::nullopt};
        std::ofstream(outbox / (m.media_client_uuid + ".png"), std::ios::binary) << "sealed";
        std::ofstream(outbox / (m.media_client_uuid + ".json"), std::ios::binary) << cases::MediaMeta::to_json(m);
    }
    const std::vector<uint8_t> bytes(16, 5);
    for (const auto& [media, owner] : {std::pair{"d-1", "c-1"}, {"d-2", "c-2"}, {"d-3", "c-2"}}) {
        ASSERT_TRUE(cases::media_outbox::stage(outbox, {media, owner, "cap", "screenshot", "image/png", std::nullopt}, bytes));
    }
    ASSERT_EQ(cases::media_outbox::pending_count(), static_cast<size_t>(kWaiting + 3));  // the folder known

    const uint64_t reads = cases::media_outbox::meta_files_read_on_this_thread();
    remove_diagnostic_files(std::vector<DiagnosticDeletion>{{"srv-1", "c-1", "srv-1"}, {"srv-2", "c-2", "srv-2"}});
    EXPECT_EQ(cases::media_outbox::meta_files_read_on_this_thread() - reads, 0u);
    for (const char* id : {"d-1", "d-2", "d-3"}) EXPECT_FALSE(cases::media_outbox::find_pending_media(id)) << id;
    EXPECT_EQ(cases::media_outbox::pending_count(), static_cast<size_t>(kWaiting));
}

// A picture another window stages while this process changes the media outbox is taken by a
// deletion of its diagnostic made at once, although the folder's time is the one this process's
// change left: it would otherwise stay behind for good, never sent once the delivered map forgets
// its case, and counted as waiting.
TEST_F(CaseEdits, ADeletionTakesAPictureAnotherWindowStagedDuringOneOfOurChanges) {
    const std::filesystem::path outbox = *cases::media_outbox::dir();
    const std::vector<uint8_t> bytes(16, 5);
    ASSERT_TRUE(cases::media_outbox::stage(outbox, {"ours", "c-9", "cap", "screenshot", "image/png", std::nullopt}, bytes));
    std::filesystem::last_write_time(outbox, std::filesystem::file_time_type::clock::now() - std::chrono::seconds(30));
    ASSERT_EQ(cases::media_outbox::pending_count(), 1u);  // the folder known
    {
        // One of this process's changes (as a clip's staging, which lasts seconds), and within it
        // the other window's stage: files put in place by a rename, data first.
        cases::media_outbox::index::OwnChange change(outbox);
        cases::media_outbox::remove_item(outbox / "ours.json", outbox / "ours.png");
        const cases::MediaMeta theirs{"theirs", "c-1", "cap", "screenshot", "image/png", std::nullopt};
        for (const auto& [name, text] : {std::pair{std::string("theirs.png"), std::string("sealed")},
                                         std::pair{std::string("theirs.json"), cases::MediaMeta::to_json(theirs)}}) {
            std::ofstream(outbox / (name + ".tmp"), std::ios::binary) << text;
            std::filesystem::rename(outbox / (name + ".tmp"), outbox / name);
        }
    }
    remove_diagnostic_files(std::vector<DiagnosticDeletion>{{"srv-1", "c-1", "srv-1"}});
    EXPECT_FALSE(cases::media_outbox::find_pending_media("theirs"));
    EXPECT_EQ(cases::media_outbox::pending_count(), 0u);
}

TEST_F(CaseEdits, DeletionIdsAndPlates) {
    cases::VehicleDetail v;
    v.problems = {{.external_id = "p1", .diagnostics = {{.external_id = "d1"}, {.external_id = "d2"}}},
                  {.external_id = "p2"},
                  {.external_id = "p3", .diagnostics = {{.external_id = "d3"}}}};
    EXPECT_EQ(vehicle_diagnostic_ids(v), (std::vector<std::string>{"d1", "d2", "d3"}));
    EXPECT_TRUE(plates_match("abc1d23", "ABC-1D23"));
    EXPECT_FALSE(plates_match("", ""));
    EXPECT_FALSE(plates_match("--", "--"));
    EXPECT_FALSE(plates_match("ABC1D23", "ABC1D24"));
    EXPECT_EQ(deletion_tombstone({"x", std::nullopt, std::nullopt}), std::nullopt);
    EXPECT_EQ(deletion_tombstone({"srv-1", std::nullopt, "srv-1"}),
              (sync::Tombstone{sync::CaseTombstone{"", std::string("srv-1")}}));
}

// ---- editing a saved diagnostic ------------------------------------------------------------

TEST_F(CaseEdits, EditingALocalOnlyDiagnosticKeepsTheEditEverywhere) {
    mode(settings::CaseStorageMode::LocalOnly);
    file_case(detail("c1", "", "ABC1D23"));
    app.case_state.current_case = current_case_from_detail(detail("c1", "", "ABC1D23"));
    ASSERT_TRUE(app.edit_request("local-d-c1"));
    ui::SaveCaseDialog& form = app.dialogs.save_case;
    frames_until([&] { return form.open; });
    EXPECT_TRUE(form.open && form.editing && form.plate_locked && form.problem_locked);
    EXPECT_EQ(form.problem_id, "prob-c1");
    EXPECT_EQ(form.conclusion, "old");
    EXPECT_TRUE(form.symptom.empty()) << "a diagnostic of a problem: the complaint is the problem's";

    ui::SaveCaseResult r;
    r.plate = "ABC1D23";
    r.conclusion = "belt replaced";
    r.km = 1200;
    r.vehicle_known = true;
    form.result = r;
    form.open = false;
    frame();
    EXPECT_FALSE(app.case_state.edit_target);
    EXPECT_TRUE(app.requests.open_case_browser) << "the browser comes back";
    EXPECT_EQ(app.case_state.current_case->conclusion, "belt replaced") << "the open case takes the edit at once";
    edits_done();
    EXPECT_EQ(app.canvas.status_hint, text("save-case-updated-local"));
    const auto stored = find_case_detail(app.case_store.mirror, "local-d-c1");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->conclusion, "belt replaced");
    EXPECT_EQ(stored->vehicle_km, 1200);
    EXPECT_EQ(column("SELECT conclusion FROM diagnostics WHERE external_id = ?1", "local-d-c1"), "belt replaced");
    EXPECT_EQ(app.case_state.current_case->conclusion, "belt replaced") << "a later save keeps the edit";
    EXPECT_EQ(cloud_.request_count(), 0u);
}

TEST_F(CaseEdits, LocalOnlyStorageOpensNoFormOnACloudDiagnosticAndAsksTheCloudNothing) {
    server_vehicle();
    mode(settings::CaseStorageMode::LocalOnly);
    EXPECT_FALSE(app.edit_request("srv-d1"));
    EXPECT_TRUE(app.case_state.remote_case_notice);
    EXPECT_FALSE(app.dialogs.save_case.open);
    app.case_state.remote_case_notice.reset();
    EXPECT_FALSE(app.edit_request("srv-unknown"));
    EXPECT_TRUE(app.case_state.remote_case_notice);

    app.open_case("srv-unknown");
    frames_until([&] { return app.canvas.status_hint == text("open-case-load-failed"); });
    app.open_case("srv-d1");
    frames_until([&] { return app.canvas.status_hint == text("open-case-loaded"); });
    workers_done();
    EXPECT_EQ(cloud_.request_count(), 0u);
}

TEST_F(CaseEdits, OpeningAndEditingReadTheStoredDistanceUnitByOneRule) {
    // A diagnostic stored in miles opens, edits and is saved back in miles, however the unit is
    // spelt; anything else is kilometres everywhere.
    const std::pair<std::optional<std::string>, settings::DistanceUnit> units[] = {
        {"MI", settings::DistanceUnit::MI},  {"mi", settings::DistanceUnit::MI},
        {" Mi\t", settings::DistanceUnit::MI}, {"KM", settings::DistanceUnit::KM},
        {"M I", settings::DistanceUnit::KM}, {std::nullopt, settings::DistanceUnit::KM},
    };
    for (const auto& [unit, expected] : units) {
        SCOPED_TRACE(unit.value_or("(none)"));
        cases::CaseDetail d = detail("c1", "", "ABC1D23");
        d.vehicle_distance_unit = unit;
        ASSERT_TRUE(app.edit_diagnostic(d, ""));
        EXPECT_EQ(app.dialogs.save_case.distance_unit, expected);
        EXPECT_EQ(current_case_from_detail(d).distance_unit, expected);
        app.dialogs.save_case.cancel();
    }
}

TEST_F(CaseEdits, AServerDiagnosticIsEditedFromItsCachedCopyAndQueuedForTheCloud) {
    server_vehicle();
    // The cloud's copy names the vehicle's make, which the cached copy lacks.
    cases::CaseDetail served = detail("c-srv", "srv-d1", "ABC1D23");
    served.vehicle_make = "Fiat";
    cloud_.put_case_detail("srv-d1", served.to_json());
    ASSERT_TRUE(app.edit_request("srv-d1"));
    const ui::SaveCaseDialog& form = app.dialogs.save_case;
    frames_until([&] { return form.open; });
    // The cached copy's refresh stores the cloud's copy, then tells the frame, which shows its
    // vehicle in the form: the refresh is over before the form is confirmed.
    frames_until([&] { return form.make == "Fiat"; });
    app.open_case_dialog.vehicle.vehicle_id = "srv-v";
    // The cloud acknowledges the diagnostic under the id it already has.
    cloud_.script("POST", "/cases", {.status = 201, .body = R"({"externalId":"srv-d1","clientUuid":"c-srv","status":"saved"})"});
    ui::SaveCaseResult r;
    r.plate = "ABC1D23";
    r.conclusion = "new";
    r.vehicle_known = true;
    app.save_edited_diagnostic(*app.case_state.edit_target, r);
    edits_done();
    EXPECT_EQ(app.open_case_dialog.vehicle_detail_request, "srv-v") << "the vehicle is read again";
    EXPECT_EQ(app.canvas.status_hint, text("save-case-updated"));
    EXPECT_EQ(find_case_detail(app.case_store.mirror, "srv-d1")->conclusion, "new");
    EXPECT_EQ(column("SELECT conclusion FROM diagnostics WHERE external_id = ?1", "srv-d1"), "new");
    wait_until([&] { return posted_case_with(R"("conclusion":"new")"); });
}

// The server diagnostic "srv-d1" open on the canvas and in the edit form, with the cloud
// holding both refreshes' answers back until `released` is ready. The answers are the cloud's
// copy from before any edit: the old conclusion, and a make the cached copy lacks (so it differs
// from what the canvas shows).
class HeldRefreshes : public CaseEdits {
protected:
    void SetUp() override {
        CaseEdits::SetUp();
        install(true, true, 3 * kPatience);  // the held answers are not given up by the client
        server_vehicle();
        cases::CaseDetail before_edit = detail("c-srv", "srv-d1", "ABC1D23");
        before_edit.vehicle_make = "Fiat";
        cloud_.script("GET", "/cases/srv-d1",
                      {.body = before_edit.to_json(), .hold = [released = released_] { released.wait_for(2 * kPatience); }},
                      2);
        app.open_case("srv-d1");
        frames_until([&] { return app.case_state.current_case.has_value(); });
        ASSERT_TRUE(app.edit_request("srv-d1"));
        frames_until([&] { return form().open; });
        wait_until([&] {
            size_t asked = 0;
            for (const auto& q : cloud_.requests()) asked += q.method == "GET" && q.target == "/cases/srv-d1";
            return asked == 2;
        });
        cloud_.script("POST", "/cases",
                      {.status = 201, .body = R"({"externalId":"srv-d1","clientUuid":"c-srv","status":"saved"})"});
    }
    void TearDown() override {
        release();
        CaseEdits::TearDown();
    }
    ui::SaveCaseDialog& form() { return app.dialogs.save_case; }
    void release() {
        if (!std::exchange(released_once_, true)) let_go_.set_value();
    }
    // The conclusion "new" typed into the form and saved.
    void save_new_conclusion() {
        form().conclusion = "new";
        form().submit();
        frame();
    }
    // The edit is in the mirror, on the canvas and, the form opened again, in the form.
    void edit_kept_everywhere() {
        const auto stored = find_case_detail(app.case_store.mirror, "srv-d1");
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->conclusion, "new") << "the mirror keeps the edit";
        ASSERT_TRUE(app.case_state.current_case);
        EXPECT_EQ(app.case_state.current_case->conclusion, "new") << "the canvas keeps the edit";
        ASSERT_TRUE(app.edit_request("srv-d1"));
        frames_until([&] { return form().open; });
        EXPECT_EQ(form().conclusion, "new") << "the form opened again shows the edit";
        form().cancel();
        workers_done();
    }

    static constexpr auto kPatience = test_support::kPatience;
    std::promise<void> let_go_;
    std::shared_future<void> released_ = let_go_.get_future().share();
    bool released_once_ = false;
};

TEST_F(HeldRefreshes, ARefreshAnsweredAfterAnEditWasDeliveredKeepsTheEditEverywhere) {
    save_new_conclusion();
    edits_done();
    wait_until([&] { return posted_case_with(R"("conclusion":"new")") && !sync::has_queued_case("c-srv"); });
    release();
    workers_done();
    frame();
    edit_kept_everywhere();
}

TEST_F(HeldRefreshes, ARefreshStoredJustBeforeAnEditIsWrittenDoesNotTakeTheEditOffTheCanvas) {
    // The edit waits on the edits' worker behind an earlier one, so the refreshes store their
    // copy first and the canvas's answer reaches a frame while nothing of the edit is queued.
    std::promise<void> earlier_done;
    app.case_state.browser_edits.push([done = earlier_done.get_future().share()] {
        done.wait_for(2 * kPatience);
        return BrowserEditDone{};
    });
    save_new_conclusion();
    release();
    ASSERT_TRUE(test_support::threads_ended("cases-read"));
    const auto stored = column("SELECT detail_json FROM case_details WHERE external_id = ?1", "srv-d1");
    ASSERT_TRUE(stored);
    EXPECT_EQ(cases::CaseDetail::from_json(*stored)->vehicle_make, "Fiat") << "the refresh was stored";
    frame();
    ASSERT_TRUE(app.case_state.current_case);
    EXPECT_EQ(app.case_state.current_case->conclusion, "new") << "the canvas keeps the edit";
    earlier_done.set_value();
    edits_done();
    wait_until([&] { return posted_case_with(R"("conclusion":"new")") && !sync::has_queued_case("c-srv"); });
    edit_kept_everywhere();
}

TEST_F(CaseEdits, ADiagnosticOfARenamedProblemIsEditedUnderTheNewLabelAndKeepsItsComplaint) {
    file_case(detail("c1", "", "ABC1D23"));  // the problem "noise", the complaint "rattle"
    ASSERT_TRUE(app.change_problem_label("local-p-prob-c1", "squeal"));
    edits_done();

    ASSERT_TRUE(app.edit_request("local-d-c1"));
    ui::SaveCaseDialog& form = app.dialogs.save_case;
    frames_until([&] { return form.open; });
    EXPECT_EQ(form.locked_problem_label, "squeal");
    form.conclusion = "belt replaced";
    form.submit();
    ASSERT_TRUE(form.result);
    frame();
    edits_done();
    EXPECT_EQ(column("SELECT symptom FROM diagnostics WHERE external_id = ?1", "local-d-c1"), "rattle");
    EXPECT_EQ(column("SELECT label FROM problems WHERE client_uuid = ?1", "prob-c1"), "squeal");
    EXPECT_EQ(find_case_detail(app.case_store.mirror, "local-d-c1")->problem_label, "squeal");

    // The cloud gets the complaint the diagnostic has, and no label that undoes the rename.
    json sent;
    wait_until([&] {
        const auto cases = cloud_.cases();
        auto it = cases.find("c1");
        if (it == cases.end()) return false;
        sent = json::parse(it->second.body);
        return sent.value("conclusion", "") == "belt replaced";
    });
    EXPECT_EQ(sent.value("symptom", json()), "rattle") << sent.dump();
    EXPECT_EQ(sent["problem"].value("label", "squeal"), "squeal") << sent.dump();

    // Opened later, the diagnostic carries the new label into its next save as well.
    app.open_case("local-d-c1");
    frames_until([&] { return app.case_state.current_case.has_value(); });
    EXPECT_EQ(app.case_state.current_case->problem_label, "squeal");
}

// Local-only storage chosen while the save form edits a diagnostic the cloud knows refuses the
// form's save: the notice of what was not saved comes up in front of the form, which comes back
// with everything typed and stays behind the notice until the user closes it. Saved again once
// cloud storage is chosen, the form stores the edit of that same diagnostic, and the browser it
// was opened from comes back.
TEST_F(CaseEdits, ADiagnosticEditRefusedAtItsSaveComesBackWithWhatWasTypedBehindTheNoticeUntilClosed) {
    server_vehicle();
    ui::OpenCaseDialog& b = app.open_case_dialog;
    ui::SaveCaseDialog& form = app.dialogs.save_case;
    b.open = true;
    b.edit_request = "srv-d1";
    frames_until([&] { return form.open; });
    form.km = "123456";
    form.conclusion = "coil replaced";
    form.scanner_codes = "P0301";
    mode(settings::CaseStorageMode::LocalOnly);
    const std::string form_window =
        dialog_window_name({ui::save_case_dialog::kViewportId, text("save-case-edit-title"), {}});
    const std::string notice_window = text("info") + "###modal-remote-case";
    click(text("save-case-save"), form_window);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        frame();
        EXPECT_EQ(app.case_state.remote_case_notice, "local-mode-diagnostic-not-saved");
        EXPECT_EQ(std::vector<std::string>({form.plate, form.km, form.conclusion, form.scanner_codes}),
                  std::vector<std::string>({"ABC1D23", "123456", "coil replaced", "P0301"}))
            << "what was typed is lost";
        EXPECT_GE(display_index(form_window), 0) << "the form is not shown";
        EXPECT_GT(display_index(notice_window), display_index(form_window)) << "the notice is behind the form";
        EXPECT_FALSE(b.open) << "the browser shows over the form";
    }
    click("OK", notice_window);
    EXPECT_FALSE(app.case_state.remote_case_notice);
    EXPECT_TRUE(form.open && form.editing);
    EXPECT_EQ(find_case_detail(app.case_store.mirror, "srv-d1")->conclusion, "old");

    mode(settings::CaseStorageMode::CloudSync);
    click(text("save-case-save"), form_window);
    edits_done();
    // Read by its client uuid: the fake cloud answers the upload with a server id of its own.
    const auto stored = find_case_detail(app.case_store.mirror, "local-d-c-srv");
    ASSERT_TRUE(stored);
    EXPECT_EQ(std::make_tuple(stored->conclusion, stored->scanner_codes, stored->vehicle_km),
              std::make_tuple(std::optional<std::string>("coil replaced"), std::optional<std::string>("P0301"),
                              std::optional<int32_t>(123456)));
    wait_until([&] { return posted_case_with(R"("conclusion":"coil replaced")"); });
    frames_until([&] { return b.open; });
    EXPECT_FALSE(form.open);
}

// ---- the browser's requests in the frame ---------------------------------------------------

TEST_F(CaseEdits, TheBrowsersRequestsAreServedInTheFrameAndAnsweredToIt) {
    mode(settings::CaseStorageMode::LocalOnly);
    file_case(detail("c1", "", "ABC1D23"));
    file_case(detail("c2", "", "XYZ9K88"));
    ui::OpenCaseDialog& b = app.open_case_dialog;
    b.open = true;
    b.vehicle.vehicle_id = "local-v-c1";
    b.label_request = ui::ProblemLabelRequest{"local-p-prob-c1", "squeal"};
    b.delete_diagnostic_request = "local-d-c2";
    b.edit_vehicle_request = ui::VehicleEditRequest{"local-v-c1", "abc1d23", "Fiat", "", "", {"XYZ9K88"}};
    frame();
    EXPECT_FALSE(b.label_request || b.delete_diagnostic_request || b.edit_vehicle_request);
    edits_done();
    EXPECT_EQ(column("SELECT label FROM problems WHERE external_id = ?1", "local-p-prob-c1"), "squeal");
    EXPECT_FALSE(find_case_detail(app.case_store.mirror, "local-d-c2"));
    EXPECT_EQ(b.vehicle_detail_request, "local-v-c1") << "the opened vehicle is read again";
    ASSERT_TRUE(app.dialogs.edit_vehicle.open);
    EXPECT_EQ(app.dialogs.edit_vehicle.plate, "ABC1D23");
    frames_until([&] { return !app.dialogs.edit_vehicle.plates_pending; });

    app.dialogs.edit_vehicle.plate = "XYZ9K88";
    app.dialogs.edit_vehicle.submit();
    EXPECT_TRUE(app.dialogs.edit_vehicle.open) << "another vehicle's plate";
    app.dialogs.edit_vehicle.plate = "QQQ1Q11";
    app.dialogs.edit_vehicle.submit();
    frame();
    edits_done();
    ASSERT_TRUE(b.notice);
    EXPECT_EQ(b.notice->text, text("edit-vehicle-saved"));
    EXPECT_EQ(b.vehicle_list_request, "") << "the list is loaded again";
    EXPECT_EQ(column("SELECT plate FROM vehicles WHERE external_id = ?1", "local-v-c1"), "QQQ1Q11");

    // Editing a diagnostic: the save form takes the browser's place, and the browser comes back
    // when the form closes.
    b.edit_request = "local-d-c1";
    frames_until([&] { return app.dialogs.save_case.open; });
    EXPECT_FALSE(b.open);
    EXPECT_TRUE(app.dialogs.save_case.open && app.dialogs.save_case.editing);
    app.dialogs.save_case.cancel();
    frame();
    EXPECT_FALSE(app.case_state.edit_target);
    EXPECT_TRUE(app.requests.open_case_browser);
}

TEST_F(CaseEdits, TheFrameDoesNotWaitForABusyMirrorAndTheEditsLandAfterwardsInOrder) {
    mode(settings::CaseStorageMode::LocalOnly);
    file_case(detail("c1", "", "ABC1D23"));
    cases::CasePayload queued = payload("q1", "ABC1D23");
    queued.problem = cases::ProblemPayload{"prob-c1", "noise", std::nullopt};
    ASSERT_TRUE(sync::enqueue_case_payload(queued));
    app.case_state.current_case = current_case_from_detail(detail("c1", "", "ABC1D23"));
    ui::OpenCaseDialog& b = app.open_case_dialog;
    b.open = true;
    b.vehicle.vehicle_id = "local-v-c1";
    {
        // A sync pass holds the mirror and the case outbox while its network calls run.
        std::unique_lock mirror_busy(app.case_store.mirror->mutex);
        std::unique_lock outbox_busy(sync::folder_lock(*sync::case_outbox_dir()));
        b.status_request = ui::ProblemStatusRequest{"local-p-prob-c1", "resolved", "belt"};
        b.label_request = ui::ProblemLabelRequest{"local-p-prob-c1", "squeal"};
        app.dialogs.edit_vehicle.result = ui::EditVehicleResult{"local-v-c1", "QQQ1Q11", "Fiat", "", "", "ABC1D23"};
        ASSERT_TRUE(two_frames_return_while_held(mirror_busy, outbox_busy)) << "a frame waited for the mirror or the outbox";
        EXPECT_FALSE(b.notice) << "nothing is reported before the edits are made";
        EXPECT_EQ(app.case_state.current_case->plate, "ABC1D23");
    }
    // A second label asked for meanwhile lands after the first.
    b.label_request = ui::ProblemLabelRequest{"local-p-prob-c1", "whine"};
    notice_shown();
    EXPECT_EQ(notice(), text("edit-vehicle-saved"));
    edits_done();
    EXPECT_EQ(problem_column("status", "local-p-prob-c1"), "resolved");
    EXPECT_EQ(problem_column("label", "local-p-prob-c1"), "whine");
    EXPECT_EQ(column("SELECT plate FROM vehicles WHERE external_id = ?1", "local-v-c1"), "QQQ1Q11");
    const auto entries = sync::read_case_outbox(*sync::case_outbox_dir());
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ(entries->front().payload.plate, "QQQ1Q11");
    EXPECT_EQ(entries->front().payload.problem->label, "whine");
    EXPECT_EQ(app.case_state.current_case->plate, "QQQ1Q11");
    EXPECT_EQ(app.case_state.current_case->problem_label, "whine");
    EXPECT_EQ(b.vehicle_detail_request, "local-v-c1");
}

TEST_F(CaseEdits, TheFrameDoesNotWaitForABusyMirrorToDeleteOrToReadAVehicleAgain) {
    mode(settings::CaseStorageMode::LocalOnly);
    file_case(detail("c1", "", "ABC1D23"));
    file_case(detail("c2", "", "ABC1D23"));
    file_case(detail("c3", "", "XYZ9K88"));
    app.case_state.current_case = current_case_from_detail(detail("c3", "", "XYZ9K88"));
    ui::OpenCaseDialog& b = app.open_case_dialog;
    b.open = true;
    b.vehicle.vehicle_id = "local-v-c1";
    app.canvas.clear_hint();
    // Two frames while a sync pass holds the mirror (its network calls running): they return at
    // once and show nothing of the requests yet.
    auto frames_while_busy = [&](const std::function<void()>& ask) {
        std::unique_lock mirror_busy(app.case_store.mirror->mutex);
        ask();
        ASSERT_TRUE(two_frames_return_while_held(mirror_busy)) << "a frame waited for the mirror";
        EXPECT_EQ(app.canvas.status_hint, "") << "nothing is reported before the deletion is made";
        EXPECT_TRUE(app.case_state.current_case);
    };

    frames_while_busy([&] {
        b.vehicle_detail_request = "local-v-c1";
        b.delete_diagnostic_request = "local-d-c2";
    });
    EXPECT_TRUE(b.problems.empty()) << "nothing is shown before the mirror is read";
    edits_done();
    vehicle_shown();
    EXPECT_EQ(app.canvas.status_hint, text("open-diag-deleted"));
    EXPECT_FALSE(find_case_detail(app.case_store.mirror, "local-d-c2"));
    std::vector<std::string> shown;
    for (const ui::ProblemRow& p : b.problems) {
        for (const ui::DiagnosticRow& d : p.diagnostics) shown.push_back(d.id);
    }
    EXPECT_EQ(shown, std::vector<std::string>{"local-d-c1"}) << "the vehicle as the mirror holds it after the deletion";

    app.canvas.clear_hint();
    b.vehicle_list_request.reset();
    frames_while_busy([&] { b.delete_vehicle_request = ui::VehicleDeleteRequest{"local-v-c3", "XYZ9K88"}; });
    edits_done();
    EXPECT_EQ(app.canvas.status_hint, text("open-vehicle-deleted"));
    EXPECT_FALSE(app.case_state.current_case) << "the open case was of the deleted vehicle";
    EXPECT_FALSE(find_case_detail(app.case_store.mirror, "local-d-c3"));
    EXPECT_EQ(b.vehicle_list_request, "") << "the list is loaded again";
}

TEST_F(CaseEdits, TheFrameDoesNotWaitForABusyMirrorToOpenEditOrLookUpAndTheAnswersLandAfterwards) {
    cases::CaseDetail fiat = detail("c2", "", "XYZ9K88");
    fiat.vehicle_make = "Fiat";
    cases::CaseDetail vw = detail("c1", "", "ABC1D23");
    vw.vehicle_make = "VW";
    file_case(vw);
    file_case(fiat);
    ui::SaveCaseDialog& form = app.dialogs.save_case;
    form.reset();
    // Each request is made while a sync pass holds the mirror and the case outbox (its network
    // calls running): two frames return at once and show nothing of it; once the pass lets go,
    // the answer lands.
    struct Step {
        const char* name;
        std::function<void()> first_frame, second_frame;
        std::function<bool()> landed;
    };
    const Step steps[] = {
        {"plate lookup: the plate typed last wins", [&] { form.pending_lookup = "ABC1D23"; },
         [&] { form.pending_lookup = "XYZ9K88"; },
         [&] { return form.make == "Fiat" && !form.problem_choices.empty(); }},
        {"open", [&] { app.requests.open_diagnostic = "local-d-c1"; }, [] {},
         [&] { return app.case_state.current_case.has_value(); }},
        {"edit",
         [&] {
             form.cancel();
             app.open_case_dialog.edit_request = "local-d-c2";
         },
         [] {},
         [&] { return form.open && form.editing && form.plate == "XYZ9K88"; }},
        {"save of the edit",
         [&] {
             ui::SaveCaseResult r;
             r.plate = "XYZ9K88";
             r.conclusion = "belt replaced";
             r.vehicle_known = true;
             form.result = r;
             form.open = false;
         },
         [] {},
         [&] {
             return app.canvas.status_hint == text("save-case-updated") &&
                    column("SELECT conclusion FROM diagnostics WHERE external_id = ?1", "local-d-c2") == "belt replaced";
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        {
            std::unique_lock mirror_busy(app.case_store.mirror->mutex);
            std::unique_lock outbox_busy(sync::folder_lock(*sync::case_outbox_dir()));
            const bool returned = frames_return_while_held(
                [&] {
                    step.first_frame();
                    frame();
                    step.second_frame();
                    frame();
                },
                mirror_busy, outbox_busy);
            EXPECT_TRUE(returned) << "a frame waited for the mirror or the outbox";
            EXPECT_FALSE(step.landed()) << "nothing is shown before the mirror is read";
        }
        frames_until(step.landed);
        for (int i = 0; i < 5; ++i) frame();
        EXPECT_TRUE(step.landed()) << "no older answer lands after it";
    }
    EXPECT_EQ(app.case_state.current_case->case_uuid, "c1");
    const auto stored = find_case_detail(app.case_store.mirror, "local-d-c2");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->conclusion, "belt replaced");
}

TEST_F(CaseEdits, TheFrameThatTakesAWorkersAnswerAsksForTheNextToShowIt) {
    // The answers are taken after the frame was drawn, and a worker's wake-up runs one frame.
    mode(settings::CaseStorageMode::LocalOnly);
    file_case(detail("c1", "", "ABC1D23"));
    file_case(detail("c2", "", "ABC1D23"));
    ui::OpenCaseDialog& b = app.open_case_dialog;
    struct Case {
        const char* name;
        std::function<void()> ask;
        std::function<bool()> running;
    };
    const Case cases[] = {
        {"deletion", [&] { app.delete_diagnostic("local-d-c2"); },
         [&] { return !app.case_state.browser_edits.idle(); }},
        {"vehicle read", [&] { b.vehicle_detail_request = "local-v-c1"; },
         [&] { return b.vehicle_detail_request || app.case_state.vehicle_detail_read.job.is_running(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.ask();
        std::optional<FrameContext> taken;
        for (const test_support::Deadline patience; !patience.passed() && !taken;) {
            FrameContext ctx = frame();
            if (!c.running()) taken = ctx;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(taken);
        EXPECT_TRUE(taken->repaint_at());
    }
    EXPECT_EQ(app.canvas.status_hint, text("open-diag-deleted"));
    EXPECT_EQ(b.vehicle.vehicle_id, "local-v-c1");
}

TEST_F(CaseEdits, AVehicleReadAgainIsDroppedWhenTheBrowserHasLoadedSomethingElseSince) {
    mode(settings::CaseStorageMode::LocalOnly);
    file_case(detail("c1", "", "ABC1D23"));
    ui::OpenCaseDialog& b = app.open_case_dialog;
    b.open = true;
    b.vehicle_detail_request = "local-v-c1";
    frame();
    // The user goes back to the list before the frame has taken the vehicle's copy.
    b.vehicle_list_request = "";
    frame();
    vehicle_shown();
    EXPECT_TRUE(b.vehicle.vehicle_id.empty()) << "the older load does not replace the list";
}

}  // namespace
}  // namespace app
