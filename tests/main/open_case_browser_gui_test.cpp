// The open-case browser through the program's real application in the real window on a
// private X server, against the fake cloud holding 2,000 vehicles with 10,000 diagnostics: the
// browser opens from the toolbar and lists every vehicle, filters them as a search is typed,
// sorts them, opens a vehicle with its problems and diagnostics (relative dates in each
// language), and opens a diagnostic onto the canvas.
//
// With QRV_BROWSER_SCREENSHOT set to a folder, the window is saved there at each stage as
// "browser-<stage>.png".

// Project headers first: Xlib defines a macro named Status.
#include "app/app.hpp"
#include "app/frame/toolbar_host.hpp"
#include "i18n/messages.hpp"
#include "main/window_host.hpp"
#include "platform/process.hpp"
#include "settings/store.hpp"
#include "ui/open_case/vehicle_list.hpp"
#include "ui/open_case/window.hpp"
#include "util/rfc3339.hpp"

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "support/app_driver.hpp"
#include "support/deadline.hpp"
#include "support/drawing_builders.hpp"
#include "support/env_guard.hpp"
#include "support/fake_cloud.hpp"
#include "support/private_display.hpp"
#include "support/private_home.hpp"

// Last: the X11 headers define macros (Success, Status) that other headers use as names.
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

namespace {

constexpr int kVehicles = 2000;

// Formats the moment `h` hours before now as UTC text, the form the seeded records use for their
// dates.
std::string ago(std::chrono::hours h) {
    return util::format_rfc3339(util::UtcDateTime::from_time_point(std::chrono::system_clock::now() - h));
}

// A moment earlier today in local time: two hours ago, or local midnight when the day is younger,
// so a "today" row stays today whenever the test runs.
std::string earlier_today() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    const auto midnight = std::chrono::system_clock::from_time_t(std::mktime(&local));
    // At 15:00 this gives 13:00. At 01:30 two hours back would be 23:30 yesterday, so the later
    // value, midnight, wins.
    return util::format_rfc3339(util::UtcDateTime::from_time_point(std::max(now - std::chrono::hours(2), midnight)));
}

// Spreads the index over the plate: the letters count in base 26 and the digits in base 10, lowest
// place first, with the fifth character fixed at 'A'. Index 7 gives "HAA7A00" and 1234 gives
// "MVB4A32". The three letters alone keep plates distinct up to 17,576 vehicles. The fourth
// character is the index's last digit, which the typed search relies on.
std::string plate_of(int i) {
    std::string p = "AAA0A00";
    p[0] = static_cast<char>('A' + i % 26);
    p[1] = static_cast<char>('A' + (i / 26) % 26);
    p[2] = static_cast<char>('A' + (i / 676) % 26);
    p[3] = static_cast<char>('0' + i % 10);
    p[5] = static_cast<char>('0' + (i / 10) % 10);
    p[6] = static_cast<char>('0' + (i / 100) % 10);
    return p;
}

// Fills the fake cloud with vehicles whose fields all derive from their index, so the test can
// work out counts and ids beforehand. Vehicle 7 alone also gets a full case detail, because its
// first diagnostic is the one opened later.
void seed(test_support::FakeCloud& cloud) {
    using nlohmann::json;
    static const char* makes[] = {"Fiat", "Volkswagen", "Chevrolet", "Ford", "Renault"};
    static const char* models[] = {"Uno", "Gol", "Onix", "Ka", "Sandero"};
    // A quarter of the 2,000 vehicles, so the whole list does not fit in one page.
    cloud.set_vehicle_page_size(500);
    for (int i = 0; i < kVehicles; ++i) {
        const std::string id = "veh-" + std::to_string(i);
        const std::string plate = plate_of(i);
        // The make changes with each index and the model with every fifth, so vehicle 7 is a
        // Chevrolet Gol. Creation times grow newer with the index, while update times repeat every
        // 500 vehicles: veh-0, veh-500, veh-1000 and veh-1500 share the newest hour. The two sort
        // orders therefore differ. The problem count must agree with the loop below.
        json summary = {{"externalId", id},      {"plate", plate},         {"vehicleMake", makes[i % 5]},
                        {"vehicleModel", models[(i / 5) % 5]},             {"ownerName", "Owner " + std::to_string(i)},
                        {"problemCount", 2},     {"createdAt", ago(std::chrono::hours(24 * 400 - i))},
                        {"updatedAt", ago(std::chrono::hours(i % 500))}};
        json problems = json::array();
        for (int p = 0; p < 2; ++p) {
            json diagnostics = json::array();
            // Three diagnostics for the first problem and two for the second: five per vehicle,
            // 10,000 in all.
            for (int k = 0; k < (p == 0 ? 3 : 2); ++k) {
                // Vehicle, problem and position make up the id, so "diag-7-0-0" is the first
                // diagnostic of vehicle 7's first problem. The later steps name it literally.
                const std::string did = "diag-" + std::to_string(i) + "-" + std::to_string(p) + "-" + std::to_string(k);
                // Position 0 is saved today, which the checks on "hoje" and "today" need;
                // positions 1 and 2 are saved 74 and 146 hours ago. Position 1 has its distance in
                // miles, the others in kilometres.
                diagnostics.push_back({{"externalId", did},
                                       {"clientUuid", "uuid-" + did},
                                       {"vehicleDistanceUnit", k == 1 ? "mi" : "KM"},
                                       {"conclusion", "Injector " + std::to_string(k + 1) +
                                                          " clogged; the pressure trace drops after the third tooth of "
                                                          "the reluctor wheel, which the scope shows on every cycle."},
                                       {"scannerCodes", k == 0 ? "P0301 P0302" : ""},
                                       {"savedAt", k == 0 ? earlier_today() : ago(std::chrono::hours(24 * (k * 3) + 2))},
                                       {"createdAt", ago(std::chrono::hours(24 * (20 - k)))},
                                       {"updatedAt", k == 0 ? earlier_today() : ago(std::chrono::hours(24 * (k * 3) + 2))},
                                       {"vehicleKm", 12345 * (k + 1)}});
            }
            // The first problem is open and the second resolved with notes, so the vehicle has one
            // of each status.
            problems.push_back({{"externalId", id + "-p" + std::to_string(p)},
                                {"clientUuid", "pu-" + id + "-" + std::to_string(p)},
                                {"label", p == 0 ? "Engine misfires when cold" : "Idle speed hunts"},
                                {"status", p == 0 ? "open" : "resolved"},
                                {"resolutionNotes", p == 0 ? "" : "Throttle body cleaned"},
                                {"createdAt", ago(std::chrono::hours(24 * (30 - p)))},
                                {"updatedAt", ago(std::chrono::hours(24 * p + 1))},
                                {"diagnostics", diagnostics}});
        }
        json detail = {{"externalId", id},         {"plate", plate},       {"vehicleMake", makes[i % 5]},
                       {"vehicleModel", models[(i / 5) % 5]},            {"ownerName", "Owner " + std::to_string(i)},
                       {"problems", problems}};
        cloud.put_vehicle(summary, detail);
    }
    // The diagnostic that is opened, with a drawing.
    cases::CaseDetail d;
    // Both ids must equal those the loop built for vehicle 7, problem 0, position 0, or the detail
    // would belong to no listed diagnostic.
    d.external_id = "diag-7-0-0";
    d.client_uuid = "uuid-diag-7-0-0";
    d.status = "saved";
    d.plate = plate_of(7);
    d.vehicle_make = "Chevrolet";
    auto drawing = elements::DrawingState::empty();
    drawing.circles.push_back(test_support::circle(300, 200, 420, 320));
    std::string text;
    drawing.to_json(text);
    // The drawing goes through its own JSON writer and back through the strict parser to become a
    // capture's tree. The result is dereferenced unchecked, so the writer's output has to parse.
    d.captures.push_back(
        {"cap-1", "screenshot", cases::JsonTree::from_value(*util::json::parse_strict(text)), {}});
    cloud.put_case_detail(d.external_id, d.to_json());
}

// Sets up the display, settings, seeded cloud and environment before the test body starts the
// application, and puts the settings back afterwards. Members are destroyed in reverse order, so
// the home, declared first, outlives the others.
class BrowserOnX : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns before the settings are copied. TearDown still runs and finds `before_`
        // empty, so it restores nothing.
        if (!test_support::use_private_display()) GTEST_SKIP() << "no Xvfb";
        before_ = settings::get();
        // The list starts sorted by creation date, ascending. The script later switches to update
        // date, descending, so the check on the stored setting can pass only if that change was
        // saved.
        settings::update([&](settings::Settings& s) {
            s.case_storage_mode = settings::CaseStorageMode::CloudSync;
            s.ask_language_on_start = false;
            s.garage_sort = settings::GarageSort::CreatedAt;
            s.garage_sort_dir = settings::SortDir::Asc;
        });
        // The cloud is filled before the test body opens the window, so no request from the
        // application can see a half-filled list.
        seed(cloud_);
        env_.set("QUORVALEN_API_BASE", cloud_.base_url());
        env_.set("QUORVALEN_ACCESS_TOKEN", "tok-browser");
    }
    void TearDown() override {
        if (before_) settings::update([&](settings::Settings& s) { s = *before_; });
        i18n::messages::set_locale("en");
    }

    test_support::PrivateHome home_;
    test_support::EnvGuard env_;
    test_support::FakeCloud cloud_;
    std::optional<settings::Settings> before_;
};

// Drives the application as a state machine: the script runs once per frame, does one step or
// returns to wait, and moves on when the application's own state shows the step took effect.
// Nothing here blocks, since the workers' results need further frames to arrive. The checks after
// the run use what the stages collected.
TEST_F(BrowserOnX, FindsAVehicleAndOpensADiagnosticOntoTheCanvas) {
    enum class Stage { Settle, List, Typing, Sorted, Vehicle, Languages, Opening, Done } stage = Stage::Settle;
    int stage_frames = 0;
    test_support::Deadline stage_time;
    // Indexes ending in 5 have "5A" in the plate, and being multiples of 5 they are all Fiats.
    // Fiats ending in 0 have "0A" instead, so the search separates the two halves of that make.
    const std::string typed = "fiat 5a";
    std::optional<platform::ProcessHandle> typist;
    size_t matched_after_typing = 0;
    // The order matters: index 0 and index 3 of the collected texts are checked as Portuguese and
    // English. Neighbours must also word the saved time differently, because a change of text is
    // the sign that a reload has finished.
    std::vector<std::string> languages = {"pt_BR", "es", "it", "en"};
    size_t language = 0;
    std::vector<std::string> relative_texts;
    std::string before_reload;  // the first diagnostic's saved time as shown before a reload
    const char* shots = std::getenv("QRV_BROWSER_SCREENSHOT");
    auto shot = [&](app::FrameContext& f, const std::string& name) {
        if (shots) test_support::save_screenshot(f.window(), (std::filesystem::path(shots) / ("browser-" + name + ".png")).c_str());
    };

    // Clears away the splash and the language prompt, so the script does not have to get past
    // them.
    const auto prepare = [&](app::App& a) {
        a.startup.splash_active = false;
        a.startup.language_prompt.open = false;
    };
    const auto script = [&](app::App& a, app::FrameContext& f, int n) {
        // Counted before the switch, so the first call after next() sees 1. The Languages stage
        // depends on that.
        ++stage_frames;
        ui::OpenCaseDialog& d = a.open_case_dialog;
        // Restarts both the frame count and the deadline, so time spent in one stage is not
        // charged to the next.
        auto next = [&](Stage s) {
            stage = s;
            stage_frames = 0;
            stage_time.restart();
        };
        switch (stage) {
            case Stage::Settle:
                if (n < 10 || a.case_store.opening.is_running()) return;
                {
                    // Opens the browser through the toolbar's host with an empty input, instead of
                    // setting the dialog's fields, so the toolbar's own path is exercised.
                    app::FrameInput none;
                    app::Frame frame{f, none};
                    app::AppToolbarHost(a, frame).open_case_browser();
                }
                next(Stage::List);
                return;
            case Stage::List:
                if (d.load_state != ui::LoadState::Ready) {
                    // Held at zero until the list is ready, so the five frames below are counted
                    // from its arrival and not from the opening.
                    stage_frames = 0;
                    return;
                }
                if (stage_frames < 5) return;
                EXPECT_EQ(d.vehicles.size(), static_cast<size_t>(kVehicles));
                shot(f, "list");
                next(Stage::Typing);
                return;
            case Stage::Typing:
                // Typed on the keyboard as the X server delivers it; the search box has the focus.
                if (!typist) {
                    platform::SpawnOptions o;
                    // One xdotool call chains both commands: --sync waits for the focus before the
                    // first key is sent. At 80 ms a key the seven characters take about half a
                    // second, spread over many frames.
                    o.argv = {"xdotool", "windowfocus", "--sync", std::to_string(glfwGetX11Window(f.window())),
                              "type", "--delay", "80", typed};
                    auto started = platform::spawn(o);
                    ASSERT_TRUE(started) << started.error();
                    typist = std::move(*started);
                    return;
                }
                // Compares the whole text, so a partial "fiat" keeps waiting. On timeout the
                // window closes with the stage still at Typing, and the message gathers the focus
                // state to tell a lost focus from a typist that ended early.
                if (d.search != typed) {
                    if (stage_time.passed()) {
                        const ImGuiContext& g = *ImGui::GetCurrentContext();
                        ADD_FAILURE() << "the typed search did not arrive: \"" << d.search << "\"; the window "
                                      << (glfwGetWindowAttrib(f.window(), GLFW_FOCUSED) != 0 ? "has" : "lacks")
                                      << " the keyboard, the typist " << (platform::is_running(*typist) ? "runs" : "ended")
                                      << ", ImGui's focus is on \""
                                      << (g.NavWindow != nullptr ? g.NavWindow->Name : "(no window)") << "\", its active item in \""
                                      << (g.ActiveIdWindow != nullptr ? g.ActiveIdWindow->Name : "(none)") << "\"";
                        f.close();
                    }
                    return;
                }
                matched_after_typing = ui::open_case_dialog::matching_rows(d.vehicles, d.search).size();
                shot(f, "search");
                // The fields are set first because the call receives just the dialog and has to
                // find the new order there. The next stage checks that it reached the settings.
                d.garage_sort = settings::GarageSort::UpdatedAt;
                d.garage_sort_dir = settings::SortDir::Desc;
                ui::open_case_dialog::garage_sort_changed(d);
                next(Stage::Sorted);
                return;
            case Stage::Sorted:
                if (stage_frames < 3) return;
                shot(f, "sorted");
                EXPECT_EQ(settings::get().garage_sort, settings::GarageSort::UpdatedAt);
                // Vehicle 7 is a Chevrolet and does not match the typed search, so the search is
                // cleared before its row outcome is applied.
                d.search.clear();
                ui::open_case_dialog::apply_vehicle_outcome(d, ui::open_case_dialog::vehicle_outcome::OpenVehicle{"veh-7"},
                                                            glfwGetTime());
                next(Stage::Vehicle);
                return;
            case Stage::Vehicle:
                // All three are needed: the list was already Ready before the vehicle opened, so
                // the load state alone would not show that its two problems have arrived.
                if (!d.vehicle_open || d.load_state != ui::LoadState::Ready || d.problems.size() != 2) {
                    if (stage_time.passed()) f.close();
                    return;
                }
                if (stage_frames < 20) return;  // the cloud's copy follows the mirror's
                // The second problem is resolved, so it is asked for explicitly. The expanded ids
                // follow the form seed() gave them.
                d.include_resolved = true;
                d.expanded_problems = {"veh-7-p0", "veh-7-p1"};
                next(Stage::Languages);
                return;
            case Stage::Languages: {
                // Gives an empty string while a reload has left no problems or diagnostics, so the
                // wait below can call it on any frame.
                const auto saved_rel = [&] {
                    return d.problems.empty() || d.problems[0].diagnostics.empty() ? std::string()
                                                                                    : d.problems[0].diagnostics[0].saved_rel;
                };
                if (stage_frames == 1) {
                    // The old text has to be taken before the locale changes and the reload
                    // starts, as it is what the new text is compared with.
                    before_reload = saved_rel();
                    i18n::messages::set_locale(languages[language]);
                    d.reload_vehicle();
                    return;
                }
                // The rows come back from the mirror and then the cloud, on workers: the saved
                // time changes language once they are here.
                if (saved_rel().empty() || saved_rel() == before_reload) {
                    // Set to 1 and not 0: the next call then counts 2 and skips the branch above.
                    // With 0, each waiting frame would start another reload. It also makes the
                    // eight frames below count from the arrival of the new text.
                    stage_frames = 1;
                    if (stage_time.passed()) f.close();
                    return;
                }
                if (stage_frames < 8) return;
                relative_texts.push_back(saved_rel());
                shot(f, "vehicle-" + languages[language]);
                // Going back into the same stage resets the frame count, which triggers the next
                // language's switch and gives it a deadline of its own.
                if (++language < languages.size()) {
                    next(Stage::Languages);
                    return;
                }
                // This id must be the one seed() stored a case detail for.
                ui::open_case_dialog::apply_action(d, ui::browser_action::OpenDiagnostic{"diag-7-0-0"});
                next(Stage::Opening);
                return;
            }
            case Stage::Opening:
                if (!a.case_state.current_case) {
                    if (stage_time.passed()) f.close();
                    return;
                }
                if (stage_frames < 10) return;
                shot(f, "canvas");
                next(Stage::Done);
                // The stage is already Done here, so frames that still come before the window ends
                // do nothing.
                f.close();
                return;
            case Stage::Done:
                return;
        }
    };
    // Returns once the window has ended. The script holds this function's locals by reference, so
    // they have to live through the whole run.
    const auto end = qrv_main::run_window(test_support::window_options(), test_support::driven(prepare, script),
                                          app::AppInputs{});
    EXPECT_EQ(end.kind, qrv_main::RunEndKind::Closed) << end.text;
    // Stages that run out of time close the window as well, so a closed window alone does not show
    // that the script reached its end.
    EXPECT_EQ(stage, Stage::Done);
    EXPECT_GT(matched_after_typing, 0u);
    // With 2,000 vehicles this is 200: indexes 5, 15, 25 and so on up to 1995.
    EXPECT_EQ(matched_after_typing, static_cast<size_t>(kVehicles / 10));  // Fiat, plate digit 5
    // Has to stop the test on a mismatch, since the lines below index the list. A run cut short
    // collects fewer texts.
    ASSERT_EQ(relative_texts.size(), 4u);
    // Compares the first word alone, so whatever follows it in the text does not matter.
    EXPECT_EQ(relative_texts[0].substr(0, 4), "hoje");
    EXPECT_EQ(relative_texts[3].substr(0, 5), "today");
}

}  // namespace
