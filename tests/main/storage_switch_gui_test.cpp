// The storage-mode switch in the program's real window on a private X server, against the fake
// cloud: a diagnostic known here and in the cloud; the switch to local-only storage shows its
// window, the cloud copies are downloaded and deleted, and the status line says how many; the
// switch back shows its window and pushes every local diagnostic, which reaches the cloud; the
// key-reset notice shows over the window when the data key was lost.
//
// With QRV_STORAGE_SCREENSHOTS set to a folder, each step's window is saved there as
// "storage-<step>.png".

// Project headers first: Xlib defines a macro named Status.
#include "app/app.hpp"
#include "app/canvas/panel_state.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/mirror/case_rows.hpp"
#include "cases/mirror/open.hpp"
#include "cases/mirror/vehicle_detail.hpp"
#include "cases/mirror/vehicle_list.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/read_jobs.hpp"
#include "i18n/isolation_marks.hpp"
#include "i18n/messages.hpp"
#include "main/window_host.hpp"
#include "settings/store.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "support/app_driver.hpp"
#include "support/deadline.hpp"
#include "support/drawn_text.hpp"
#include "support/env_guard.hpp"
#include "support/fake_cloud.hpp"
#include "support/private_display.hpp"
#include "support/private_home.hpp"

namespace fs = std::filesystem;

namespace {

using nlohmann::json;

class StorageSwitchOnX : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test_support::use_private_display()) GTEST_SKIP() << "no Xvfb";
        // Copied before the changes below, so that TearDown restores what the process had and not
        // the test's own values.
        before_ = settings::get();
        settings::update([&](settings::Settings& s) {
            s.case_storage_mode = settings::CaseStorageMode::CloudSync;
            s.ask_language_on_start = false;
            s.locale = "en";
        });
        // The tests build their expected status texts with the same message functions, so the
        // language in force has to be fixed as well as the setting.
        i18n::messages::set_locale("en");
        // Set before a window is opened, so that the application made later in the test finds the
        // fake cloud's address and token.
        env_.set("QUORVALEN_API_BASE", cloud_.base_url());
        env_.set("QUORVALEN_ACCESS_TOKEN", "tok-e2e");
    }
    void TearDown() override {
        if (before_) settings::update([&](settings::Settings& s) { s = *before_; });
    }

    test_support::PrivateHome home_;
    test_support::EnvGuard env_;
    test_support::FakeCloud cloud_;
    std::optional<settings::Settings> before_;
};

// A case known on both sides: "c1" is its id here and "srv-1" its id in the cloud. The tests seed
// the mirror and the fake cloud from this one value so that the two agree.
cases::CaseDetail synced_case() {
    cases::CaseDetail d;
    d.client_uuid = "c1";
    d.external_id = "srv-1";
    d.status = "saved";
    d.plate = "ABC1D23";
    d.vehicle_make = "Fiat";
    d.problem_client_uuid = "prob-1";
    d.problem_label = "Stalls when hot";
    d.conclusion = "Coil 2";
    return d;
}

TEST_F(StorageSwitchOnX, ToLocalOnlyWithTheCloudWipedAndBack) {
    // The script moves through these in order, a stage at a time. Done is set only at the very
    // end, so a window closed by a stage that ran out of time leaves another value here and fails
    // the assertion after the run.
    enum class Stage { Settle, ToLocal, Wiping, ToCloud, Pushing, KeyReset, Done } stage = Stage::Settle;
    int stage_frames = 0;
    test_support::Deadline stage_time;
    const char* shots = std::getenv("QRV_STORAGE_SCREENSHOTS");
    std::vector<std::string> statuses;
    // Latched over the frames of a stage: one frame with the window on screen is enough.
    bool to_local_shown = false, to_cloud_shown = false;
    const auto shot = [&](app::FrameContext& f, const char* name) {
        if (shots != nullptr) test_support::save_screenshot(f.window(), (fs::path(shots) / name).c_str());
    };
    // ImGui keeps a window in its list after it stops being drawn, so Active is needed to tell
    // that it is shown now. The name holds the title followed by "###" and the fixed id, so
    // matching the end works whatever the title says.
    const auto window_active = [](std::string_view suffix) {
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
            if (std::string_view(w->Name).ends_with(suffix) && w->Active) return true;
        }
        return false;
    };
    const auto prepare = [&](app::App& a) {
        a.startup.splash_active = false;
        a.startup.language_prompt.open = false;
    };
    const auto script = [&](app::App& a, app::FrameContext& f, int n) {
        ++stage_frames;
        // Both measures start again with each stage: stage_frames gives the window time to draw
        // and stage_time limits how long a job may take.
        auto next = [&](Stage s) {
            stage = s;
            stage_frames = 0;
            stage_time.restart();
        };
        switch (stage) {
            case Stage::Settle: {
                // The mirror is used right below, so the seeding waits until the store has
                // finished opening.
                if (n < 10 || a.case_store.opening.is_running()) return;
                const cases::CaseDetail d = synced_case();
                {
                    // The lock covers the three writes only, as the application's workers share
                    // this connection. It is released before the delivery mark and the cloud are
                    // set up.
                    std::lock_guard lock(a.case_store.mirror->mutex);
                    auto& c = a.case_store.mirror->connection;
                    ASSERT_TRUE(cases::mirror::upsert_vehicle(c, {{.external_id = "veh-a", .plate = d.plate}}));
                    ASSERT_TRUE(cases::mirror::upsert_case_detail(c, d));
                    ASSERT_TRUE(cases::mirror::upsert_case_rows(c, d));
                }
                // Ties the local id to the cloud's id, so that the case counts as already sent and
                // has a cloud copy for the wipe to remove.
                cases::sync::mark_case_delivered("c1", "srv-1");
                cloud_.put_case_detail("srv-1", d.to_json());
                cloud_.put_vehicle({{"externalId", "veh-a"}, {"plate", "ABC1D23"}},
                                   json{{"externalId", "veh-a"},
                                        {"problems", {{{"externalId", "p-a"}, {"diagnostics", {{{"externalId", "srv-1"}}}}}}}});
                // What the settings window's storage section asks for.
                a.requests.storage_switch_to = settings::CaseStorageMode::LocalOnly;
                next(Stage::ToLocal);
                return;
            }
            case Stage::ToLocal:
                // Looked at in each frame, before the frame count is tested, so that a window
                // shown at any time in these frames is noticed.
                to_local_shown = to_local_shown || window_active("###modal-storage-to-local");
                if (stage_frames < 20) return;
                shot(f, "storage-to-local.png");
                // "Delete from the cloud".
                a.requests.storage_switch_to.reset();
                // The request is cleared first, as it is what keeps the question open; the job
                // then downloads the cloud copies ahead of their deletion.
                a.start_hydrate_job();
                next(Stage::Wiping);
                return;
            case Stage::Wiping:
                // Both jobs are watched because the deletion follows the download. Past the time
                // limit the window is closed with the stage still at Wiping, which the assertion
                // after the run reports.
                if (a.storage.hydrate_job || a.storage.wipe_job) {
                    if (stage_time.passed()) f.close();
                    return;
                }
                // The frames are counted from the start of the stage, so a job that took longer
                // than 20 frames goes straight on from here.
                if (stage_frames < 20) return;
                // Copied now, because the upload later replaces the text on the status line.
                statuses.push_back(a.canvas.status_hint);
                shot(f, "storage-wiped.png");
                a.requests.storage_switch_to = settings::CaseStorageMode::CloudSync;
                next(Stage::ToCloud);
                return;
            case Stage::ToCloud:
                to_cloud_shown = to_cloud_shown || window_active("###modal-storage-to-cloud");
                if (stage_frames < 20) return;
                shot(f, "storage-to-cloud.png");
                // "Upload everything".
                a.requests.storage_switch_to.reset();
                a.start_promote_job();
                next(Stage::Pushing);
                return;
            case Stage::Pushing:
                // The end of the job is not enough: the case must also have arrived at the fake
                // cloud, where it is listed under its local id.
                if (a.storage.promote_job || !cloud_.cases().contains("c1")) {
                    if (stage_time.passed()) f.close();
                    return;
                }
                if (stage_frames < 20) return;
                statuses.push_back(a.canvas.status_hint);
                shot(f, "storage-pushed.png");
                // The notice is raised by hand, without losing a key, so that its window can be
                // drawn over the application.
                a.case_store.key_reset_notice_open = true;
                next(Stage::KeyReset);
                return;
            case Stage::KeyReset:
                if (stage_frames < 20) return;
                shot(f, "storage-key-reset.png");
                // The stage moves to Done before the close, so that the assertion after the run
                // sees a finished script.
                next(Stage::Done);
                f.close();
                return;
            case Stage::Done: return;
        }
    };
    const auto end = qrv_main::run_window(test_support::window_options(), test_support::driven(prepare, script),
                                          app::AppInputs{});
    EXPECT_EQ(end.kind, qrv_main::RunEndKind::Closed) << end.text;
    ASSERT_EQ(stage, Stage::Done);
    EXPECT_TRUE(to_local_shown);
    EXPECT_TRUE(to_cloud_shown);
    // Asserted because the two lines after it index the list.
    ASSERT_EQ(statuses.size(), 2u);
    // One case was seeded and it had no media, hence the counts of 1 here and of 1 and 0 below.
    EXPECT_EQ(statuses[0], i18n::messages::tr_display("storage-wipe-done", {{"cases", 1}}));
    EXPECT_EQ(statuses[1], i18n::messages::tr_display("storage-promote-done", {{"cases", 1}, {"media", 0}}));
    // The wiped copy under the cloud's id stays gone; the upload brought the case back as a new
    // entry under "c1".
    EXPECT_FALSE(cloud_.has_case_detail("srv-1"));
    EXPECT_TRUE(cloud_.cases().contains("c1"));
    EXPECT_EQ(settings::read([](const settings::Settings& s) { return s.case_storage_mode; }),
              settings::CaseStorageMode::CloudSync);
}

// The application in the window and nothing else asking for frames: the script runs after
// each of the application's frames, and `waits` hears when the loop is about to wait, and
// when its next frame without input is due.
class Unprompted final : public app::FrameHandler {
public:
    using Script = std::function<void(app::App&, app::FrameContext&)>;
    // Takes ownership of the application. The script keeps references to the test's locals, so the
    // handler must not outlive the test body.
    Unprompted(std::unique_ptr<app::FrameHandler> app, Script script)
        : app_(std::move(app)), script_(std::move(script)) {}
    // The application goes first, so the script sees what this very frame has drawn. The script
    // also runs only when a frame does, and so cannot keep the loop awake by itself.
    void update(app::FrameContext& f) override {
        app_->update(f);
        // The cast is unchecked here because the factory has already tested the type with
        // dynamic_cast before wrapping the handler.
        script_(*static_cast<app::App*>(app_.get()), f);
    }
    // Passed on, like draw_first below, so that the wrapped application is drawn as it would be
    // alone.
    [[nodiscard]] std::array<float, 4> clear_color() const override { return app_->clear_color(); }
    [[nodiscard]] std::optional<app::PixelRectI> draw_first() override { return app_->draw_first(); }

private:
    std::unique_ptr<app::FrameHandler> app_;
    Script script_;
};

// "Send everything" after a return to cloud storage: the worker's report changes the status line
// while nobody touches the window. The report is read after the status line is drawn, so the
// frame that reads it still shows the old text.
TEST_F(StorageSwitchOnX, TheSendAllReportShowsWithoutInput) {
    using app::Clock;
    // Starts from local-only storage, replacing the mode the fixture set, so that the upload is
    // the return to the cloud.
    settings::update([](settings::Settings& s) { s.case_storage_mode = settings::CaseStorageMode::LocalOnly; });
    // The waiting hook moves Start to Send and Sending to Settled, and the script moves Send to
    // Sending. Work is thus started and closed within frames, and judged between them.
    enum class Stage { Start, Send, Sending, Settled } stage = Stage::Start;
    // The expected text is looked for among the text drawn on the screen, so the marks that
    // tr_display puts around its values are taken out first.
    const std::string done_text = i18n::strip_isolation_marks(
        i18n::messages::tr_display("storage-promote-done", {{"cases", 1}, {"media", 0}}));
    bool shown = false;  // the last frame drew the report on the status line
    // Empty means the loop never settled after the report, which is a different failure from
    // settling on the old text.
    std::optional<bool> seen;
    test_support::Deadline run_time;
    const char* shots = std::getenv("QRV_STORAGE_SCREENSHOTS");
    const auto script = [&](app::App& a, app::FrameContext& f) {
        // Overwritten in each frame and not latched, because the verdict concerns the last frame
        // alone.
        shown = !test_support::drawn_text(done_text, app::kBottomBarWindow).empty();
        switch (stage) {
            case Stage::Send: {
                cases::CaseDetail d = synced_case();
                // A second id and no cloud id make this a case the cloud has not seen, so it has
                // to be sent.
                d.client_uuid = "c2";
                d.external_id.clear();
                {
                    std::lock_guard lock(a.case_store.mirror->mutex);
                    auto& c = a.case_store.mirror->connection;
                    ASSERT_TRUE(cases::mirror::upsert_case_detail(c, d));
                    ASSERT_TRUE(cases::mirror::upsert_case_rows(c, d));
                }
                a.start_promote_job();
                stage = Stage::Sending;
                return;
            }
            // Reached one frame after the verdict. That frame was forced by the hook, so it may
            // draw the report at last, but seen is already fixed.
            case Stage::Settled:
                if (shots != nullptr) test_support::save_screenshot(f.window(), (fs::path(shots) / "storage-sent.png").c_str());
                f.close();
                return;
            default:
                // Start and Sending come here. Closing on time leaves seen empty, and the
                // assertion after the run then says the report did not arrive.
                if (run_time.passed()) f.close();
                return;
        }
    };
    // The verdict is taken when the loop has nothing to do for a while: what the window shows
    // then stays until the user moves the pointer.
    app::App* app = nullptr;
    qrv_main::WindowOptions options = test_support::window_options();
    options.on_wait = [&](std::optional<Clock::time_point> due) {
        // A frame due soon may still change the window, so only a longer sleep counts as settled.
        // With a frame due in 200 ms this returns; with one due in 2 s, or none at all, it goes
        // on.
        if (app == nullptr || (due && *due - Clock::now() < std::chrono::seconds(1))) return;
        if (stage == Stage::Start && !app->case_store.opening.is_running()) {
            stage = Stage::Send;
            // No frame would come by itself, so an empty event ends the wait and lets the script
            // run the new stage. The stage is set first, so that the frame finds it.
            glfwPostEmptyEvent();
        } else if (stage == Stage::Sending && !app->storage.promote_job) {
            // The job is cleared by the frame that read the report. If the application then asked
            // for one more frame, shown is true; if it went to sleep at once, shown still tells of
            // the old text.
            seen = shown;
            stage = Stage::Settled;
            glfwPostEmptyEvent();
        }
    };
    // A loop that stays asleep after the report leaves nothing to look at: it is woken when the
    // time is up.
    std::atomic<bool> ended{false};
    std::thread watchdog([&] {
        // GLFW allows this call from another thread. The extra frame gives the script its chance
        // to find the time used up and close the window.
        if (!test_support::wait_until([&] { return ended.load(); })) glfwPostEmptyEvent();
    });
    const auto factory = [&](const app::CreationContext& c,
                             app::AppInputs in) -> util::Result<std::unique_ptr<app::FrameHandler>> {
        auto made = app::app_factory()(c, std::move(in));
        if (!made) return std::unexpected(made.error());
        // The plain pointer lets the hook look at the application. It stays valid after the move
        // below, which hands over ownership without moving the object itself.
        app = dynamic_cast<app::App*>(made->get());
        if (app == nullptr) return util::fail("not the application");
        app->startup.splash_active = false;
        app->startup.language_prompt.open = false;
        // The original handler is wrapped as soon as it is made, so every frame of the run goes
        // through the script.
        return std::make_unique<Unprompted>(std::move(*made), script);
    };
    const auto end = qrv_main::run_window(options, factory, app::AppInputs{});
    // Set before the join, so that the watchdog stops at its next look instead of waiting out its
    // full time.
    ended = true;
    watchdog.join();
    EXPECT_EQ(end.kind, qrv_main::RunEndKind::Closed) << end.text;
    EXPECT_TRUE(cloud_.cases().contains("c2")) << "the case was not sent";
    ASSERT_TRUE(seen) << "the report did not arrive, or the window never settled after it";
    EXPECT_TRUE(*seen) << "the status line still showed the old text";
}

// The browser's edits and deletions through the real window, against the fake cloud: a vehicle's
// plate changed in the edit-vehicle dialog (a case still queued under the old plate reaches the
// cloud under the new one), its problem relabelled and resolved, then a diagnostic and the
// vehicle deleted, gone here and in the cloud and not back after the list is fetched again.
TEST_F(StorageSwitchOnX, BrowserEditsAndDeletionsReachTheCloud) {
    // Each stage after EditVehicle waits for the fake cloud to show the result of the one before,
    // and then makes the next request.
    enum class Stage { Settle, EditVehicle, VehicleSent, Problem, DeleteDiagnostic, DeleteVehicle, Done };
    Stage stage = Stage::Settle;
    int stage_frames = 0;
    test_support::Deadline stage_time;
    const char* shots = std::getenv("QRV_STORAGE_SCREENSHOTS");
    std::vector<std::string> statuses;
    bool dialog_shown = false;
    const auto shot = [&](app::FrameContext& f, const char* name) {
        if (shots != nullptr) test_support::save_screenshot(f.window(), (fs::path(shots) / name).c_str());
    };
    // Looks through all requests received so far and needs the exact target, so a request that
    // arrived in an earlier stage counts too.
    const auto posted = [&](std::string_view target) {
        for (const auto& r : cloud_.requests()) {
            if (r.method == "POST" && r.target == target) return true;
        }
        return false;
    };
    const auto prepare = [&](app::App& a) {
        a.startup.splash_active = false;
        a.startup.language_prompt.open = false;
    };
    const auto script = [&](app::App& a, app::FrameContext& f, int n) {
        ++stage_frames;
        auto next = [&](Stage s) {
            stage = s;
            stage_frames = 0;
            stage_time.restart();
        };
        ui::OpenCaseDialog& b = a.open_case_dialog;
        switch (stage) {
            case Stage::Settle: {
                if (n < 10 || a.case_store.opening.is_running()) return;
                const cases::CaseDetail d = synced_case();
                {
                    std::lock_guard lock(a.case_store.mirror->mutex);
                    auto& c = a.case_store.mirror->connection;
                    ASSERT_TRUE(cases::mirror::upsert_vehicle(c, {{.external_id = "veh-a", .plate = d.plate}}));
                    ASSERT_TRUE(cases::mirror::upsert_case_detail(c, d));
                }
                cases::VehicleDetail v;
                v.external_id = "veh-a";
                v.plate = "ABC1D23";
                v.problems.push_back({.external_id = "p-a", .client_uuid = "prob-1", .label = "Stalls when hot",
                                      .status = "open", .diagnostics = {{.external_id = "srv-1", .client_uuid = "c1"}}});
                // Handed the shared mirror and not the bare connection, and called once the lock
                // above has been released.
                cases::mirror::store_vehicle_detail(a.case_store.mirror, v);
                cloud_.put_case_detail("srv-1", d.to_json());
                // The vehicle is in the cloud with no problems listed, while the mirror holds
                // problem "p-a" with diagnostic "srv-1". The edits and deletions therefore start
                // from what is stored here.
                cloud_.put_vehicle({{"externalId", "veh-a"}, {"plate", "ABC1D23"}},
                                   json{{"externalId", "veh-a"}, {"problems", json::array()}});
                // A diagnostic of the vehicle still waiting to be sent.
                cases::CasePayload queued;
                // Queued under the old plate, before the edit. It should leave the queue carrying
                // the plate chosen in the dialog.
                queued.client_uuid = "c9";
                queued.status = "saved";
                queued.plate = "ABC1D23";
                ASSERT_TRUE(cases::sync::enqueue_case_payload(queued));
                // Left where the browser leaves its own requests, so the application opens the
                // dialog as it would after a click in the list.
                b.edit_vehicle_request = ui::VehicleEditRequest{"veh-a", "ABC1D23", "Fiat", "Uno", "", {}};
                next(Stage::EditVehicle);
                return;
            }
            case Stage::EditVehicle:
                dialog_shown = dialog_shown || a.dialogs.edit_vehicle.open;
                if (stage_frames < 10) return;
                // Equality makes the edit happen once. The dialog then has frames 11 to 19 to draw
                // the new plate before frame 20 submits it.
                if (stage_frames == 10) {
                    // As if typed: the field lets go of its own copy of the text first.
                    ImGui::ClearActiveID();
                    a.dialogs.edit_vehicle.plate = "QQQ1Q11";
                }
                if (stage_frames < 20) return;
                shot(f, "edit-vehicle.png");
                a.dialogs.edit_vehicle.submit();
                next(Stage::VehicleSent);
                return;
            case Stage::VehicleSent: {
                // One copy serves both the search and the comparison with end(), while the server
                // may go on receiving cases.
                const auto cases = cloud_.cases();
                const auto it = cases.find("c9");
                // The vehicle's change and the queued case are separate requests and may arrive in
                // either order, so the stage waits for both.
                if (!posted("/cases/vehicles/veh-a") || it == cases.end()) {
                    if (stage_time.passed()) f.close();
                    return;
                }
                // The body is searched as plain text, so this also relies on JSON written without
                // spaces after the colon.
                EXPECT_NE(it->second.body.find("\"plate\":\"QQQ1Q11\""), std::string::npos) << it->second.body;
                // Both requests are left in the same frame, and the next stage wants to see each
                // of them posted: neither may displace the other.
                b.label_request = ui::ProblemLabelRequest{"p-a", "Stalls when warm"};
                b.status_request = ui::ProblemStatusRequest{"p-a", "resolved", "Coil replaced"};
                next(Stage::Problem);
                return;
            }
            case Stage::Problem:
                if (!posted("/cases/problems/p-a/label") || !posted("/cases/problems/p-a/status")) {
                    if (stage_time.passed()) f.close();
                    return;
                }
                b.delete_diagnostic_request = "srv-1";
                next(Stage::DeleteDiagnostic);
                return;
            case Stage::DeleteDiagnostic:
                // The cloud is asked, not the window: the stage goes on only when the diagnostic
                // is gone there. The ten frames below leave time for the status line to follow.
                if (cloud_.has_case_detail("srv-1")) {
                    if (stage_time.passed()) f.close();
                    return;
                }
                if (stage_frames < 10) return;
                // Read before the vehicle's deletion is requested, which writes a text of its own
                // to the same line.
                statuses.push_back(a.canvas.status_hint);
                shot(f, "diagnostic-deleted.png");
                b.delete_vehicle_request = ui::VehicleDeleteRequest{"veh-a", "QQQ1Q11"};
                next(Stage::DeleteVehicle);
                return;
            case Stage::DeleteVehicle:
                // The vehicle was the only one put in the cloud, so a count of zero means it has
                // been deleted there.
                if (cloud_.vehicle_count() != 0) {
                    if (stage_time.passed()) f.close();
                    return;
                }
                if (stage_frames < 10) return;
                statuses.push_back(a.canvas.status_hint);
                shot(f, "vehicle-deleted.png");
                next(Stage::Done);
                f.close();
                return;
            case Stage::Done: return;
        }
    };
    const auto end = qrv_main::run_window(test_support::window_options(), test_support::driven(prepare, script),
                                          app::AppInputs{});
    EXPECT_EQ(end.kind, qrv_main::RunEndKind::Closed) << end.text;
    // Listed before the assertion below, which ends the test: when a stage ran out of time, the
    // requests show how far the script came.
    if (stage != Stage::Done) {
        for (const auto& r : cloud_.requests()) ADD_FAILURE() << r.method << " " << r.target << " " << r.body;
    }
    ASSERT_EQ(stage, Stage::Done);
    EXPECT_TRUE(dialog_shown);
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses[0], i18n::messages::tr_display("open-diag-deleted"));
    EXPECT_EQ(statuses[1], i18n::messages::tr_display("open-vehicle-deleted"));

    // Fetched again, the list does not bring the vehicle back, here or in the mirror.
    auto shared = std::make_shared<cases::mirror::SharedMirror>();
    // A connection of the test's own, opened after the window has closed, so the check reads what
    // was stored and not what the application held in memory.
    auto conn = cases::mirror::open_mirror();
    ASSERT_TRUE(conn);
    shared->connection = std::move(*conn);
    auto [tx, rx] = util::make_channel<cases::sync::CaseUiMessage>();
    // Called directly on this thread, so its message is already in the channel when it returns and
    // try_recv has no need to wait.
    cases::sync::apply_vehicle_list(tx, 1, "", {}, shared);
    auto message = rx.try_recv();
    ASSERT_TRUE(message.has_value());
    // std::get throws if the message is of another kind, which fails the test.
    const auto& list = std::get<cases::sync::VehicleListResultMessage>(*message.value);
    ASSERT_TRUE(list.result);
    EXPECT_TRUE(list.result->empty());
    // The fetched list and the mirror are checked separately: the fetch could come back empty
    // while a stored row still brought the vehicle back.
    EXPECT_TRUE(cases::mirror::list_vehicles(shared, std::nullopt).empty());
}

}  // namespace
