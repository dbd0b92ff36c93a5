#pragma once
// The case browser on a real window of a private X server, against the fake cloud: one vehicle
// (plate ABC1D23) with an open problem and a resolved one, each with a diagnostic. A test runs
// its steps one after another, one call per frame, each until it says it is done; clicks are
// real pointer clicks of the X server at places where texts were drawn.

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/frame/toolbar_host.hpp"
#include "cases/media/cache.hpp"
#include "i18n/messages.hpp"
#include "main/window_host.hpp"
#include "platform/process.hpp"
#include "resources/icon_texture.hpp"
#include "settings/store.hpp"
#include "support/app_driver.hpp"
#include "support/deadline.hpp"
#include "support/drawn_text.hpp"
#include "support/env_guard.hpp"
#include "support/fake_cloud.hpp"
#include "support/private_display.hpp"
#include "support/private_home.hpp"
#include "ui/open_case/vehicle_list.hpp"
#include "ui/widgets/dialog_viewport.hpp"
#include "util/rfc3339.hpp"

// The X window of a GLFW window (an X11 `Window`, an unsigned long), declared here rather than
// through GLFW's native header, whose X11 headers define macros (Status, Bool) that clash with
// names of the program's headers included after this one.
extern "C" unsigned long glfwGetX11Window(GLFWwindow* window);

namespace test_support {

inline constexpr const char* kOpenProblem = "Engine misfires when cold";
inline constexpr const char* kResolvedProblem = "Idle speed hunts";

// Runs xdotool on the main window once it has the X keyboard focus: `command` follows
// "windowfocus --sync <window>"; waits until it ends.
inline void xdotool(GLFWwindow* w, std::vector<std::string> command, std::chrono::milliseconds limit = kPatience) {
    platform::SpawnOptions o;
    o.argv = {"xdotool", "windowfocus", "--sync", std::to_string(glfwGetX11Window(w))};
    o.argv.insert(o.argv.end(), command.begin(), command.end());
    auto started = platform::spawn(o);
    ASSERT_TRUE(started) << started.error();
    (void)platform::wait_for(*started, limit);
}

// The pointer moved to a point of the main window's content.
inline std::vector<std::string> pointer_to(GLFWwindow* w, ImVec2 at) {
    int wx = 0, wy = 0;
    glfwGetWindowPos(w, &wx, &wy);
    return {"mousemove", std::to_string(wx + static_cast<int>(at.x)), std::to_string(wy + static_cast<int>(at.y))};
}

// A real pointer move, a real click of the primary button, real typing and real key presses
// ("ctrl+a", "BackSpace", "Return") in the main window.
inline void move_to(GLFWwindow* w, ImVec2 at) { xdotool(w, pointer_to(w, at)); }
inline void click_at(GLFWwindow* w, ImVec2 at) {
    auto command = pointer_to(w, at);
    command.insert(command.end(), {"click", "1"});
    xdotool(w, std::move(command));
}
inline void type_text(GLFWwindow* w, const std::string& text) { xdotool(w, {"type", "--delay", "40", text}); }
inline void press_keys(GLFWwindow* w, const std::vector<std::string>& keys) {
    std::vector<std::string> command{"key", "--delay", "40"};
    command.insert(command.end(), keys.begin(), keys.end());
    xdotool(w, std::move(command));
}

// The one place `text` was drawn in this frame in the windows named from `window_prefix`.
inline std::optional<ImRect> drawn_once(std::string_view text, std::string_view window_prefix = {}) {
    auto all = drawn_text(text, window_prefix);
    if (all.size() != 1) return std::nullopt;
    return all.front();
}

// Where the main toolbar drew its icon `icon` ("cloud.svg") in this frame.
inline std::optional<ImRect> toolbar_icon(app::App& a, std::string_view icon) {
    const auto* t = resources::icon_texture(a.toolbar.context.icons, icon, ImGui::GetIO().DisplayFramebufferScale.x,
                                            a.toolbar.context.upload, a.toolbar.context.atlas.get());
    if (t == nullptr) return std::nullopt;
    return drawn_image(t->texture.imgui_id(), t->uv0, t->uv1);
}

// Index of the root window whose name starts with `prefix` in the display order (later is
// in front); -1 when it is not shown.
inline int display_index(std::string_view prefix) {
    const ImVector<ImGuiWindow*>& ws = GImGui->Windows;
    for (int i = ws.Size - 1; i >= 0; --i) {
        if (ws[i]->Active && ws[i]->ParentWindow == nullptr && std::string_view(ws[i]->Name).starts_with(prefix)) return i;
    }
    return -1;
}

// The start of the name of the dialog window `id` titled by the message `title_id`.
inline std::string dialog_prefix(uint64_t id, const char* title_id) {
    return app::dialog_window_name({id, i18n::messages::tr_display(title_id), {}});
}

class BrowserWorld : public ::testing::Test {
public:
    using Step = std::function<bool(app::App&, app::FrameContext&)>;

protected:
    void SetUp() override {
        if (!use_private_display()) GTEST_SKIP() << "no Xvfb";
        before_ = settings::get();
        settings::update([&](settings::Settings& s) {
            s.case_storage_mode = settings::CaseStorageMode::CloudSync;
            s.ask_language_on_start = false;
        });
        seed();
        env_.set("QUORVALEN_API_BASE", cloud_.base_url());
        env_.set("QUORVALEN_ACCESS_TOKEN", "tok-browser");
        i18n::messages::set_locale("en");
    }
    void TearDown() override {
        if (before_) settings::update([&](settings::Settings& s) { s = *before_; });
        // The media cache's index belongs to this test's home, which goes with it.
        cases::media_cache::reset_index_for_tests();
    }

    void seed() {
        using nlohmann::json;
        const std::string now = util::format_rfc3339(util::UtcDateTime::from_time_point(std::chrono::system_clock::now()));
        json problems = json::array();
        for (int p = 0; p < 2; ++p) {
            const std::string did = "diag-" + std::to_string(p);
            json diagnostics = json::array({{{"externalId", did},
                                             {"clientUuid", "uuid-" + did},
                                             {"vehicleDistanceUnit", "KM"},
                                             {"conclusion", "Coil " + std::to_string(p + 1) + " replaced"},
                                             {"savedAt", now},
                                             {"createdAt", now},
                                             {"updatedAt", now},
                                             {"vehicleKm", 1000 * (p + 1)}}});
            problems.push_back({{"externalId", "prob-" + std::to_string(p)},
                                {"clientUuid", "prob-uuid-" + std::to_string(p)},
                                {"label", p == 0 ? kOpenProblem : kResolvedProblem},
                                {"status", p == 0 ? "open" : "resolved"},
                                {"resolutionNotes", p == 0 ? "" : "Throttle body cleaned"},
                                {"createdAt", now},
                                {"updatedAt", now},
                                {"diagnostics", diagnostics}});
        }
        json summary = {{"externalId", "veh-1"}, {"plate", "ABC1D23"},  {"vehicleMake", "Fiat"},
                        {"vehicleModel", "Uno"}, {"ownerName", "Ana"}, {"problemCount", 2},
                        {"createdAt", now},      {"updatedAt", now}};
        json detail = {{"externalId", "veh-1"}, {"plate", "ABC1D23"}, {"vehicleMake", "Fiat"},
                       {"vehicleModel", "Uno"}, {"ownerName", "Ana"}, {"problems", problems}};
        cloud_.put_vehicle(summary, detail);
    }

    // Steps that open the browser on the vehicle with both problems listed.
    std::vector<Step> open_vehicle_steps() {
        return {
            [](app::App& a, app::FrameContext& f) {
                if (a.case_store.opening.is_running()) return false;
                app::FrameInput none;
                app::Frame frame{f, none};
                app::AppToolbarHost(a, frame).open_case_browser();
                return true;
            },
            [](app::App& a, app::FrameContext&) {
                ui::OpenCaseDialog& d = a.open_case_dialog;
                if (d.load_state != ui::LoadState::Ready || d.vehicles.empty()) return false;
                ui::open_case_dialog::apply_vehicle_outcome(d, ui::open_case_dialog::vehicle_outcome::OpenVehicle{"veh-1"},
                                                            glfwGetTime());
                return true;
            },
            [](app::App& a, app::FrameContext&) {
                ui::OpenCaseDialog& d = a.open_case_dialog;
                if (!d.vehicle_open || d.load_state != ui::LoadState::Ready || d.problems.size() != 2) return false;
                d.include_resolved = true;
                return true;
            },
        };
    }

    // A step that waits `frames` frames.
    static Step settle(int frames) {
        auto left = std::make_shared<int>(frames);
        return [left](app::App&, app::FrameContext&) { return --*left <= 0; };
    }

    // A step that waits until `done` holds; when it has waited `limit` from its first call it
    // reports `what` as a failure and lets the run go on.
    static Step until(std::function<bool(app::App&)> done, std::string what,
                      std::chrono::steady_clock::duration limit = kPatience) {
        auto deadline = std::make_shared<std::optional<Deadline>>();
        return [done = std::move(done), what = std::move(what), limit, deadline](app::App& a, app::FrameContext&) {
            if (done(a)) return true;
            if (!*deadline) deadline->emplace(limit);
            if (!(*deadline)->passed()) return false;
            ADD_FAILURE() << "never happened: " << what;
            return true;
        };
    }

    // Runs the steps in the program's real window, one call per frame, from its 10th frame.
    // Returns the number of steps done.
    size_t run(std::vector<Step> steps) {
        size_t at = 0;
        const auto prepare = [](app::App& a) {
            a.startup.splash_active = false;
            a.startup.language_prompt.open = false;
        };
        const auto script = [&](app::App& a, app::FrameContext& f, int n) {
            if (at == steps.size()) {
                f.close();
                return;
            }
            if (n < 10) return;
            if (steps[at](a, f)) ++at;
        };
        const auto end = qrv_main::run_window(window_options(), driven(prepare, script), app::AppInputs{});
        EXPECT_EQ(end.kind, qrv_main::RunEndKind::Closed) << end.text;
        return at;
    }

    bool posted(std::string_view target, std::string_view body) const {
        for (const auto& r : cloud_.requests()) {
            if (r.method == "POST" && r.target == target && r.body == body) return true;
        }
        return false;
    }

    PrivateHome home_;
    EnvGuard env_;
    FakeCloud cloud_;
    std::optional<settings::Settings> before_;
};

}  // namespace test_support
