// A window keeps open a diagnostic it saved; another computer changes the diagnostic's odometer
// and notes, and this computer takes the change in (the case browser's look at the vehicle, or
// the refresh of the diagnostic opened again while the drawing is being changed); then the window
// adds a capture or a clip. Through the application object, frame by frame without a window,
// with its own save jobs against the fake cloud: the other computer's odometer and notes and both
// captures stand in the cloud and in the store, and the open case shows them.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/cases/grey_capture.hpp"
#include "app/cases/open.hpp"
#include "app/frame_driver.hpp"
#include "cases/cloud_fixture.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/outbox_scan.hpp"
#include "i18n/messages.hpp"
#include "settings/store.hpp"
#include "support/deadline.hpp"
#include "support/drawing_builders.hpp"
#include "support/held_reply.hpp"
#include "support/named_threads.hpp"
#include "support/temp_dir.hpp"
#include "support/test_video.hpp"

namespace app {
namespace {

constexpr const char* kPlate = "ABC1D23";
constexpr const char* kComplaint = "Stalls when hot";
constexpr const char* kNotesElsewhere = "Coolant sensor replaced on the other computer";
constexpr int32_t kKmElsewhere = 123456;

enum class TakenIn : uint8_t { VehicleLook, Refresh };
enum class Added : uint8_t { Capture, Clip };

struct Row {
    const char* name;
    TakenIn taken_in;
    Added added;
};

void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

// A diagnostic saved in this window through the save form and kept open, with the other
// computer's change and this computer's ways of taking it in.
class OpenDiagnosticWorld : public cases_test::SettingsCloudTest, protected AppDriver {
protected:
    static void SetUpTestSuite() {
        videos_ = new test_support::TempDir();
        video_ok_ = test_support::ffmpeg_available() &&
                    test_support::make_test_video(*videos_ / "ten.mp4", 2, 30, 64, 48, "-g 30 -sc_threshold 0");
    }
    static void TearDownTestSuite() { delete videos_; }

    void SetUp() override {
        SettingsCloudTest::SetUp();
        i18n::messages::set_locale("en");
        settings::update([](settings::Settings& s) { s.case_storage_mode = settings::CaseStorageMode::CloudSync; });
        auto conn = cases::cloud_env()->open_mirror();
        ASSERT_TRUE(conn);
        app.case_store.mirror->connection = std::move(*conn);
        app.case_state.media = case_media_store();
        app.capture.grab = [](int32_t offset) -> std::optional<platform::CapturedImage> { return grey(16, 8, offset); };
        cloud_.derive_vehicles_from_cases();
        cloud_.answer_case_fetches();
    }

    template <class F>
    void frames_until(F done, const char* what) {
        for (const test_support::Deadline patience; !patience.passed() && !done();) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(done()) << "never happened: " << what;
    }

    // The diagnostic saved through the save form with its first capture, all of it in the cloud.
    void save_the_diagnostic() {
        ui::SaveCaseResult form;
        form.plate = kPlate;
        form.make = "Fiat";
        form.symptom = kComplaint;
        app.dialogs.save_case.result = form;
        frames_until([&] { return app.case_state.current_case && app.case_state.current_case->captures.size() == 1 &&
                                  app.case_state.save_jobs.empty(); },
                     "the first save");
        uuid_ = app.case_state.current_case->case_uuid;
        frames_until([&] { return all_sent(1); }, "the first save in the cloud");
        server_id_ = cases::sync::delivered_external_id(uuid_).value_or("");
    }

    // Whether the cloud's copy lists `captures` captures and nothing waits to be sent.
    bool all_sent(size_t captures) {
        const auto id = cases::sync::delivered_external_id(uuid_);
        if (!id) return false;
        const auto copy = cloud_.case_detail(*id);
        return copy && copy->at("captures").size() == captures && cases::sync::scan_outboxes() == 0;
    }

    // The other computer's save of the diagnostic, with its own odometer and `notes`.
    void change_on_another_computer(std::optional<std::string> notes) {
        nlohmann::json body = {{"clientUuid", uuid_},
                               {"status", "saved"},
                               {"plate", kPlate},
                               {"problem", {{"clientUuid", *app.case_state.current_case->problem_uuid}}},
                               {"symptom", kComplaint},
                               {"vehicleKm", kKmElsewhere},
                               {"vehicleDistanceUnit", "KM"},
                               {"captures", nlohmann::json::array()}};
        if (notes) body["conclusion"] = *notes;
        (void)cloud_.post_case(body);
    }

    // The browser lists the vehicles, then shows the vehicle's detail with the other computer's
    // odometer.
    void look_at_the_vehicle() {
        ui::OpenCaseDialog& browser = app.open_case_dialog;
        browser.vehicle_list_request = std::string();
        std::string vehicle;
        frames_until([&] {
            for (const ui::VehicleRow& v : browser.vehicles) {
                if (v.plate == kPlate && !is_local_id(v.id)) vehicle = v.id;
            }
            return !vehicle.empty();
        }, "the cloud's vehicle listed");
        browser.vehicle_detail_request = vehicle;
        frames_until([&] {
            for (const ui::ProblemRow& p : browser.problems) {
                for (const ui::DiagnosticRow& d : p.diagnostics) {
                    if (d.client_uuid == uuid_ && d.km_text.starts_with("123.456")) return true;
                }
            }
            return false;
        }, "the browser shows the other computer's odometer");
    }

    // The diagnostic opened again; its refresh brings the other computer's copy into the store
    // while the drawing is being changed, so the canvas does not take the copy.
    void open_again_while_drawing() {
        test_support::HeldReply fetch({.apply = true});
        cloud_.script("GET", "/cases/" + server_id_, fetch.reply());
        app.open_case(server_id_);
        frames_until([&] { return fetch.held(); }, "the refresh's fetch");
        app.canvas.drawing_state.arrows.push_back(test_support::arrow(40, 60, 240, 90));
        frames_until([&] { return app.case_state.drawing_dirty; }, "a drawing change");
        fetch.release();
        frames_until([&] {
            const auto stored = find_case_detail(app.case_store.mirror, server_id_);
            return stored && stored->vehicle_km == kKmElsewhere;
        }, "the refreshed copy in the store");
    }

    void add(Added what) {
        if (what == Added::Capture) {
            app.capture.capture_requested = true;
        } else {
            app.open_video_file(*videos_ / "ten.mp4", 60, 30);
            frames_until([&] { return app.video.background.player.has_value(); }, "the video shown");
            app.video.add_request = VideoAddRequest::whole();
        }
        frames_until([&] { return all_sent(2); }, "the second capture in the cloud");
        frames_until([&] { return app.case_state.save_jobs.empty() && app.video.uploads.empty(); }, "the jobs' ends");
    }

    std::string uuid_;
    std::string server_id_;
    static inline test_support::TempDir* videos_ = nullptr;
    static inline bool video_ok_ = false;
};

class ChangedElsewhere : public OpenDiagnosticWorld, public ::testing::WithParamInterface<Row> {
protected:
    void SetUp() override {
        if (GetParam().added == Added::Clip && !video_ok_) GTEST_SKIP() << "ffmpeg could not make the test video";
        OpenDiagnosticWorld::SetUp();
    }
};

TEST_P(ChangedElsewhere, StandsWhenTheOpenDiagnosticGetsACaptureOrClip) {
    ASSERT_NO_FATAL_FAILURE(save_the_diagnostic());
    change_on_another_computer(kNotesElsewhere);
    if (GetParam().taken_in == TakenIn::VehicleLook) {
        ASSERT_NO_FATAL_FAILURE(look_at_the_vehicle());
    } else {
        ASSERT_NO_FATAL_FAILURE(open_again_while_drawing());
    }
    ASSERT_NO_FATAL_FAILURE(add(GetParam().added));

    const auto cloud = cloud_.case_detail(server_id_);
    ASSERT_TRUE(cloud);
    EXPECT_EQ(cloud->value("conclusion", nlohmann::json()), kNotesElsewhere) << "in the cloud";
    EXPECT_EQ(cloud->value("vehicleKm", nlohmann::json()), kKmElsewhere) << "in the cloud";
    EXPECT_EQ(cloud->at("captures").size(), 2u);

    const auto stored = find_case_detail(app.case_store.mirror, server_id_);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->conclusion, kNotesElsewhere) << "in the store";
    EXPECT_EQ(stored->vehicle_km, kKmElsewhere) << "in the store";
    EXPECT_EQ(stored->captures.size(), 2u);

    const CurrentCase& open = *app.case_state.current_case;
    EXPECT_EQ(open.conclusion, kNotesElsewhere) << "in the open case";
    EXPECT_EQ(open.km, kKmElsewhere) << "in the open case";
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ChangedElsewhere,
    ::testing::Values(Row{"CaptureAfterTheVehicleLook", TakenIn::VehicleLook, Added::Capture},
                      Row{"CaptureAfterTheRefresh", TakenIn::Refresh, Added::Capture},
                      Row{"ClipAfterTheVehicleLook", TakenIn::VehicleLook, Added::Clip}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace app

namespace app {
namespace {

// The diagnostic's edit form, filled from the store; meanwhile another computer changes the
// odometer and this computer's look at the vehicle takes it in; the user changes only the notes
// in the form. The notes are the user's, and the odometer stays the other computer's, in the cloud
// and in the store.
TEST_F(OpenDiagnosticWorld, TheEditFormChangesOnlyWhatTheUserChanged) {
    constexpr const char* kTyped = "Notes typed into the edit form";
    ASSERT_NO_FATAL_FAILURE(save_the_diagnostic());
    ASSERT_TRUE(app.edit_request(server_id_));
    frames_until([&] { return app.dialogs.save_case.open && app.dialogs.save_case.editing; }, "the edit form");
    // The form's own fetch of the diagnostic has been filed before the other computer's change.
    ASSERT_TRUE(test_support::threads_ended("cases-read"));

    change_on_another_computer(std::nullopt);
    ASSERT_NO_FATAL_FAILURE(look_at_the_vehicle());
    app.dialogs.save_case.conclusion = kTyped;
    app.dialogs.save_case.submit();
    frames_until([&] {
        const auto copy = cloud_.case_detail(server_id_);
        return copy && copy->value("conclusion", nlohmann::json()) == kTyped && cases::sync::scan_outboxes() == 0 &&
               app.case_state.browser_edits.idle();
    }, "the edit in the cloud");

    EXPECT_EQ(cloud_.case_detail(server_id_)->value("vehicleKm", nlohmann::json()), kKmElsewhere) << "in the cloud";
    const auto stored = find_case_detail(app.case_store.mirror, server_id_);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->conclusion, kTyped);
    EXPECT_EQ(stored->vehicle_km, kKmElsewhere) << "in the store";
    EXPECT_EQ(stored->captures.size(), 1u);
}

}  // namespace
}  // namespace app
