// A diagnostic saved and kept open in this window, in the program's real window; a second window
// of the program over the same store edits its notes through the browser's edit form. This window,
// not told, adds a capture: the second window's notes stay in the cloud and here. The second
// window edits the notes again; this window takes the keyboard back, as the window system tells
// it, and shows them, and its next capture keeps them too. The second window is this test program
// run again with the child test selected, the application driven frame by frame.

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/cases/grey_capture.hpp"
#include "app/cases/open.hpp"
#include "app/frame_driver.hpp"
#include "cases/cloud_env.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/outbox_scan.hpp"
#include "i18n/messages.hpp"
#include "settings/settings_file.hpp"
#include "support/browser_world.hpp"
#include "support/named_threads.hpp"
#include "support/test_child.hpp"

namespace {

constexpr const char* kDiagnosticVariable = "QRV_EDITED_ELSEWHERE";  // the diagnostic's server id
constexpr const char* kNotesVariable = "QRV_EDITED_ELSEWHERE_NOTES";  // the notes it types
constexpr const char* kPlate = "QRV2E45";
constexpr const char* kFirstNotes = "Injector 3 cleaned in the other window";
constexpr const char* kSecondNotes = "Injector 3 replaced in the other window";

// The second window: the browser's edit of the diagnostic, its notes typed into the form filled
// from the store and confirmed, stored by the program's own edit job. Exit codes: 10 no store,
// 11 the form never opened, 12 the edit did not end well, 13 its upload did not end.
TEST(EditedInAnotherWindowChild, SecondWindow) {
    const char* diagnostic = std::getenv(kDiagnosticVariable);
    const char* notes = std::getenv(kNotesVariable);
    if (diagnostic == nullptr || notes == nullptr) {
        GTEST_SKIP() << "runs only as the second window of the edited-elsewhere test";
    }
    settings::load_settings();
    i18n::messages::set_locale("en");
    app::AppDriver window;
    app::App& a = window.app;
    auto opened = cases::cloud_env()->open_mirror();
    if (!opened) std::_Exit(10);
    a.case_store.mirror->connection = std::move(*opened);
    const auto frames_until = [&](auto done) {
        for (const test_support::Deadline patience; !patience.passed() && !done();) {
            window.frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    };
    if (!a.edit_request(diagnostic) || !frames_until([&] { return a.dialogs.save_case.open; })) std::_Exit(11);
    a.dialogs.save_case.conclusion = notes;
    a.dialogs.save_case.submit();
    if (!frames_until([&] { return !a.dialogs.save_case.result && a.case_state.browser_edits.idle(); })) std::_Exit(12);
    if (a.canvas.status_hint != i18n::messages::tr("save-case-updated")) std::_Exit(12);
    if (!test_support::threads_ended("cases-upload-drain")) std::_Exit(13);
    std::_Exit(0);
}

class EditedInAnotherWindow : public test_support::BrowserWorld {
protected:
    void SetUp() override {
        BrowserWorld::SetUp();
        if (IsSkipped()) return;
        cloud_.derive_vehicles_from_cases();
        cloud_.answer_case_fetches();
    }

    // The window system's word that the window has the keyboard again, through the callback
    // installed on the window.
    static void focus_gained(GLFWwindow* w) {
        const GLFWwindowfocusfun installed = glfwSetWindowFocusCallback(w, nullptr);
        glfwSetWindowFocusCallback(w, installed);
        if (installed != nullptr) installed(w, GLFW_TRUE);
    }

    // Whether the cloud's copy of `uuid` lists `captures` captures and nothing waits to be sent.
    bool all_sent(const std::string& uuid, size_t captures) const {
        const auto id = cases::sync::delivered_external_id(uuid);
        if (!id) return false;
        const auto copy = cloud_.case_detail(*id);
        return copy && copy->at("captures").size() == captures && cases::sync::scan_outboxes() == 0;
    }
};

TEST_F(EditedInAnotherWindow, TheNotesStayWhenThisWindowAddsACapture) {
    std::string uuid, server_id;
    std::optional<test_support::TestChild> second;
    std::optional<nlohmann::json> after_first_capture;
    std::optional<std::string> shown_notes;
    const auto open_case = [](app::App& a) -> const app::CurrentCase* {
        return a.case_state.current_case ? &*a.case_state.current_case : nullptr;
    };
    // The second window's edit of the notes, run to its end.
    const auto edit_elsewhere = [&](const char* notes) -> std::vector<Step> {
        return {
            [&, notes](app::App&, app::FrameContext&) {
                second.emplace("EditedInAnotherWindowChild.SecondWindow",
                               test_support::ChildVariables{{kDiagnosticVariable, server_id}, {kNotesVariable, notes}});
                return true;
            },
            until([&](app::App&) { return !second->running(); }, "the second window's edit"),
            [&](app::App&, app::FrameContext&) {
                const auto ended = second->wait();
                EXPECT_TRUE(ended && ended->exited_normally() && ended->code == 0)
                    << (ended ? "code " + std::to_string(ended->code) : ended.error());
                return true;
            },
        };
    };
    const auto capture = [&](size_t captures) -> std::vector<Step> {
        return {
            [](app::App& a, app::FrameContext&) {
                a.capture.capture_requested = true;
                return true;
            },
            until([&, captures](app::App& a) { return all_sent(uuid, captures) && a.case_state.save_jobs.empty(); },
                  "the capture in the cloud"),
        };
    };
    std::vector<Step> steps = {
        [](app::App& a, app::FrameContext&) {
            if (a.case_store.opening.is_running()) return false;
            a.capture.grab = [](int32_t offset) -> std::optional<platform::CapturedImage> { return app::grey(16, 8, offset); };
            ui::SaveCaseResult form;
            form.plate = kPlate;
            form.symptom = "Misfire under load";
            a.dialogs.save_case.result = form;
            return true;
        },
        until([&](app::App& a) {
            const app::CurrentCase* c = open_case(a);
            if (c == nullptr || c->captures.size() != 1 || !a.case_state.save_jobs.empty()) return false;
            uuid = c->case_uuid;
            server_id = cases::sync::delivered_external_id(uuid).value_or("");
            return all_sent(uuid, 1);
        }, "the diagnostic saved with its first capture, in the cloud"),
    };
    const auto append = [&](std::vector<Step> more) { steps.insert(steps.end(), more.begin(), more.end()); };
    append(edit_elsewhere(kFirstNotes));
    append(capture(2));
    steps.push_back([&](app::App&, app::FrameContext&) {
        after_first_capture = cloud_.case_detail(server_id);
        return true;
    });
    append(edit_elsewhere(kSecondNotes));
    steps.push_back([](app::App&, app::FrameContext& f) {
        focus_gained(f.window());
        return true;
    });
    steps.push_back(until([&](app::App& a) {
        const app::CurrentCase* c = open_case(a);
        return c != nullptr && c->conclusion == kSecondNotes;
    }, "the open case shows the second window's notes"));
    append(capture(3));
    steps.push_back([&](app::App& a, app::FrameContext&) {
        if (const app::CurrentCase* c = open_case(a)) shown_notes = c->conclusion;
        return true;
    });
    const size_t count = steps.size();
    ASSERT_EQ(run(std::move(steps)), count);

    ASSERT_TRUE(after_first_capture);
    EXPECT_EQ(after_first_capture->value("conclusion", nlohmann::json()), kFirstNotes)
        << "in the cloud after the capture this window made, not told of the edit";
    EXPECT_EQ(after_first_capture->at("captures").size(), 2u);
    const auto cloud = cloud_.case_detail(server_id);
    ASSERT_TRUE(cloud);
    EXPECT_EQ(cloud->value("conclusion", nlohmann::json()), kSecondNotes) << "in the cloud";
    EXPECT_EQ(cloud->at("captures").size(), 3u);
    const auto mirror = std::make_shared<cases::mirror::SharedMirror>();
    auto opened = cases::cloud_env()->open_mirror();
    ASSERT_TRUE(opened);
    mirror->connection = std::move(*opened);
    const auto stored = app::find_case_detail(mirror, server_id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->conclusion, kSecondNotes) << "here";
    EXPECT_EQ(stored->captures.size(), 3u);
    EXPECT_EQ(shown_notes, kSecondNotes) << "in the open case";
}

}  // namespace
