// The browser's requests through the application object against the fake cloud: the vehicle
// list and a vehicle's problems (the mirror's copy read on a worker, the cloud's after it),
// local-only storage answered from the mirror alone, and the new diagnostics the browser starts.

#include <gtest/gtest.h>

#include <thread>

#include "app/app.hpp"
#include "app/frame_driver.hpp"
#include "cases/cloud_fixture.hpp"
#include "cases/mirror/case_rows.hpp"
#include "cases/mirror/vehicle_detail.hpp"
#include "cases/mirror/vehicle_list.hpp"
#include "i18n/messages.hpp"
#include "settings/store.hpp"
#include "support/deadline.hpp"
#include "support/named_threads.hpp"
#include "ui/open_case/vehicle_list.hpp"
#include "ui/open_case/window.hpp"

namespace app {
namespace {

class CaseBrowserFlow : public cases_test::CloudTest, protected AppDriver {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        i18n::messages::set_locale("en");
        before_ = settings::get();
        auto conn = cases::cloud_env()->open_mirror();
        ASSERT_TRUE(conn);
        app.case_store.mirror->connection = std::move(*conn);
        nlohmann::json problem = {{"externalId", "p1"}, {"clientUuid", "pu1"}, {"label", "Misfire"},
                                  {"status", "open"},    {"createdAt", "2024-03-01T10:00:00Z"},
                                  {"diagnostics", {{{"externalId", "d1"}, {"savedAt", "2024-03-02T10:00:00Z"}}}}};
        cloud_.put_vehicle({{"externalId", "v1"}, {"plate", "ABC1D23"}, {"vehicleMake", "Fiat"}, {"problemCount", 1}},
                           nlohmann::json{{"externalId", "v1"}, {"plate", "ABC1D23"}, {"problems", {problem}}});
    }
    void TearDown() override {
        settings::update([&](settings::Settings& s) { s = before_; });
        CloudTest::TearDown();
    }
    // Frames until `done` holds, for as long as a worker may take on a loaded machine.
    template <class F>
    void frames_until(F done) {
        const test_support::Deadline deadline;
        while (!done() && !deadline.passed()) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(done());
    }
    // Frames until the vehicle asked for last has been read from the mirror and shown.
    void vehicle_read() {
        frames_until([&] {
            return !app.open_case_dialog.vehicle_detail_request && !app.case_state.vehicle_detail_read.job.is_running();
        });
    }
    void open_browser() {
        settings::read([&](const settings::Settings& s) { app.open_case_dialog.open_browser(s); });
    }
    // Until the case workers have ended: every request they sent has reached the cloud.
    static void workers_done() { ASSERT_TRUE(test_support::threads_ended("cases-")); }
    size_t vehicle_requests() const {
        size_t n = 0;
        for (const auto& r : cloud_.requests()) n += r.segments.size() >= 2 && r.segments[1] == "vehicles";
        return n;
    }

    settings::Settings before_;
};

TEST_F(CaseBrowserFlow, ListsVehiclesAndShowsAVehiclesProblems) {
    ui::OpenCaseDialog& d = app.open_case_dialog;
    open_browser();
    frames_until([&] { return d.load_state == ui::LoadState::Ready; });
    ASSERT_EQ(d.vehicles.size(), 1u);
    EXPECT_EQ(d.vehicles[0].title, "ABC1D23 \u00B7 Fiat");

    // Not yet in the mirror: loading until the cloud answers, then stored there.
    ui::open_case_dialog::apply_vehicle_outcome(d, ui::open_case_dialog::vehicle_outcome::OpenVehicle{"v1"}, 0.0);
    frame();
    EXPECT_EQ(d.load_state, ui::LoadState::Loading);
    frames_until([&] { return d.vehicle_open; });
    ASSERT_EQ(d.problems.size(), 1u);
    EXPECT_EQ(d.problems[0].diagnostics.at(0).id, "d1");
    EXPECT_TRUE(d.expanded_problems.contains("p1"));
    EXPECT_TRUE(cases::mirror::load_vehicle_detail(app.case_store.mirror, "v1"));

    // Known to the mirror: shown once a worker has read it, the cloud asked again behind it.
    d.vehicle_open = false;
    const size_t asked = vehicle_requests();
    d.start_request(ui::browser_request::LoadVehicleDetail{"v1"});
    vehicle_read();
    EXPECT_TRUE(d.vehicle_open);
    EXPECT_EQ(d.load_state, ui::LoadState::Ready);
    frames_until([&] { return vehicle_requests() > asked; });
}

TEST_F(CaseBrowserFlow, LocalOnlyStorageListsTheMirrorWithoutAskingTheCloud) {
    settings::update([](settings::Settings& s) { s.case_storage_mode = settings::CaseStorageMode::LocalOnly; });
    ui::OpenCaseDialog& d = app.open_case_dialog;
    open_browser();
    frames_until([&] { return d.load_state != ui::LoadState::Loading; });
    EXPECT_EQ(d.load_state, ui::LoadState::Empty);
    EXPECT_EQ(vehicle_requests(), 0u);
}

TEST_F(CaseBrowserFlow, LocalOnlyStorageShowsACloudVehicleFromTheMirrorAndRefusesItsEditsAtOnce) {
    ui::OpenCaseDialog& d = app.open_case_dialog;
    open_browser();
    frames_until([&] { return d.load_state == ui::LoadState::Ready; });
    ui::open_case_dialog::apply_vehicle_outcome(d, ui::open_case_dialog::vehicle_outcome::OpenVehicle{"v1"}, 0.0);
    frames_until([&] { return d.vehicle_open && d.load_state == ui::LoadState::Ready; });

    settings::update([](settings::Settings& s) { s.case_storage_mode = settings::CaseStorageMode::LocalOnly; });
    workers_done();
    const size_t asked = cloud_.request_count();
    // The cloud vehicle as the mirror holds it, and nothing for a vehicle the mirror lacks.
    d.start_request(ui::browser_request::LoadVehicleDetail{"v1"});
    vehicle_read();
    EXPECT_EQ(d.load_state, ui::LoadState::Ready);
    ASSERT_EQ(d.problems.size(), 1u);
    d.start_request(ui::browser_request::LoadVehicleDetail{"v-unknown"});
    vehicle_read();
    EXPECT_NE(d.load_state, ui::LoadState::Loading);
    d.start_request(ui::browser_request::LoadVehicleDetail{"v1"});
    vehicle_read();

    // A status or label change of the cloud's problem is refused, and the problems show again,
    // with a notice the user closes that says what was not saved.
    const std::pair<ui::BrowserAction, const char*> edits[] = {
        {ui::browser_action::SetStatus{"p1", "resolved", ""}, "local-mode-resolution-not-saved"},
        {ui::browser_action::SetStatus{"p1", "open", ""}, "local-mode-status-not-saved"},
        {ui::browser_action::Resolve{"p1", "belt"}, "local-mode-resolution-not-saved"},
        {ui::browser_action::SaveLabel{"p1", "Stalls"}, "local-mode-label-not-saved"}};
    for (const auto& [edit, told] : edits) {
        SCOPED_TRACE(edit.index());
        app.case_state.remote_case_notice.reset();
        ui::open_case_dialog::apply_action(d, edit);
        EXPECT_EQ(d.load_state, ui::LoadState::Loading);
        frames_until([&] { return app.case_state.remote_case_notice.has_value(); });
        EXPECT_EQ(app.case_state.remote_case_notice, std::string_view(told));
        vehicle_read();
        EXPECT_EQ(d.load_state, ui::LoadState::Ready);
        ASSERT_EQ(d.problems.size(), 1u);
        EXPECT_EQ(d.problems[0].label, "Misfire");
        EXPECT_EQ(d.problems[0].status, "open");
    }
    frame();
    workers_done();
    EXPECT_EQ(cloud_.request_count(), asked) << "local-only storage asked the cloud";
}

TEST_F(CaseBrowserFlow, AVehicleFiledHereIsListedOnceAfterItsServerTwinWasOpened) {
    // A first diagnostic filed here under a new vehicle, then delivered: the browser opened on it
    // lists the vehicle by its plate and opens the cloud's copy, which takes the diagnostic's
    // problem. With the cloud out of reach afterwards, the mirror lists that vehicle once, with
    // its diagnostic.
    cases::CaseDetail first;
    first.client_uuid = "c1";
    first.status = "saved";
    first.plate = "QQQ1Q11";
    first.problem_client_uuid = "prob-c1";
    first.problem_label = "noise";
    {
        std::lock_guard lock(app.case_store.mirror->mutex);
        ASSERT_TRUE(cases::mirror::upsert_case_rows(app.case_store.mirror->connection, first));
    }
    const nlohmann::json problem = {{"externalId", "p2"},
                                    {"clientUuid", "prob-c1"},
                                    {"label", "noise"},
                                    {"status", "open"},
                                    {"diagnostics", {{{"externalId", "srv-c1"}, {"clientUuid", "c1"}}}}};
    cloud_.put_vehicle({{"externalId", "v2"}, {"plate", "QQQ1Q11"}, {"problemCount", 1}},
                       nlohmann::json{{"externalId", "v2"}, {"plate", "QQQ1Q11"}, {"problems", {problem}}});
    ui::OpenCaseDialog& d = app.open_case_dialog;
    auto open_on_case = [&] {
        settings::read([&](const settings::Settings& s) { d.open_on_case(s, "QQQ1Q11", "c1"); });
        frames_until([&] { return !d.vehicles.empty(); });
        ASSERT_EQ(d.vehicles.size(), 1u);
        EXPECT_EQ(d.vehicles[0].id, "v2");
        frames_until([&] {
            return d.vehicle_open && d.load_state == ui::LoadState::Ready && d.problems.size() == 1 &&
                   d.problems[0].id == "p2";
        });
        ASSERT_EQ(d.problems[0].diagnostics.size(), 1u);
        EXPECT_EQ(d.problems[0].diagnostics[0].id, "srv-c1");
    };
    open_on_case();
    ASSERT_TRUE(test_support::threads_ended("cases-read"));

    // The cloud cannot answer (a server fault, which arms no retry of the drains that would
    // outlive the test): the browser lists what the mirror holds.
    cloud_.set_outage(test_support::FakeCloud::Reply{.status = 503});
    d.open = false;
    open_on_case();
    EXPECT_EQ(cases::mirror::list_vehicles(app.case_store.mirror, std::nullopt).size(), 1u);
    ASSERT_TRUE(test_support::threads_ended("cases-read"));
}

TEST_F(CaseBrowserFlow, NewDiagnosticsFromTheBrowserOpenTheSaveForm) {
    ui::OpenCaseDialog& d = app.open_case_dialog;
    app.case_state.current_case.emplace();
    d.new_case_request = ui::NewCaseRequest{"ABC1D23", "pu1", "Misfire", "Fiat", std::nullopt, "Ana"};
    frame();
    EXPECT_FALSE(app.case_state.current_case);
    EXPECT_TRUE(app.canvas.drawing_state.arrows.empty());
    const ui::SaveCaseDialog& form = app.dialogs.save_case;
    EXPECT_TRUE(form.open);
    EXPECT_TRUE(form.problem_locked);
    EXPECT_TRUE(form.from_browser);
    EXPECT_EQ(form.problem_id, "pu1");
    EXPECT_EQ(form.owner, "Ana");
    app.canvas.undo();
    EXPECT_FALSE(app.canvas.drawing_state.arrows.empty()) << "one undo step back";

    app.dialogs.save_case.open = false;
    d.new_blank_case = true;
    frame();
    EXPECT_FALSE(d.new_blank_case);
    EXPECT_TRUE(form.open);
    EXPECT_TRUE(form.from_browser);
    EXPECT_FALSE(form.problem_locked);
    EXPECT_TRUE(app.case_state.new_case_on_save);
}

}  // namespace
}  // namespace app
