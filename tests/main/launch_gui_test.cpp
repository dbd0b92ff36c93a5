// The built program under the test display: its window and title, closing it, and the
// software fallback after a forced OpenGL failure (the relaunched copy is waited for through
// the subreaper mark).
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <thread>
#include <sys/wait.h>
#include <algorithm>
#include <string>
#include <vector>

#include "app/recording/persisted_state.hpp"
#include "launcher.hpp"
#include "settings/settings_file.hpp"
#include "settings/store.hpp"
#include "support/deadline.hpp"
#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"
#include "support/x11_probe.hpp"

namespace {

using namespace std::chrono_literals;
using test_launch::EnvChange;

class Launch : public ::testing::Test {
protected:
    void SetUp() override {
        if (!probe_.connected()) GTEST_SKIP() << "no display";
        test_launch::become_subreaper();
    }
    void TearDown() override {
        for (pid_t pid : started_) {
            if (!test_launch::wait_exit(pid, 0ms)) {
                ::kill(pid, SIGKILL);
                (void)test_launch::wait_exit(pid, 5s);
            }
        }
    }

    pid_t start(const std::vector<std::string>& args, std::vector<EnvChange> env = {}) {
        env.push_back({"XDG_CONFIG_HOME", (home_ / "config").string()});
        env.push_back({"XDG_DATA_HOME", (home_ / "data").string()});
        env.push_back({"XDG_CACHE_HOME", (home_ / "cache").string()});
        env.push_back({"QUORVALEN_ADAPTER", std::nullopt});
        const pid_t pid = test_launch::start(args, env, log());
        if (pid > 0) started_.push_back(pid);
        return pid;
    }
    // Remembers a relaunched process so that TearDown ends it if the test did not.
    void adopt(pid_t pid) { started_.push_back(pid); }

    // A window of a process that a started one relaunched: once its parent has ended it is
    // re-parented to this test process (the subreaper). Other tests' windows do not match.
    std::optional<test_x11::TopWindow> relaunched_window(const char* instance, pid_t parent) {
        return probe_.wait_for(
            [&](const test_x11::TopWindow& w) {
                return w.instance == instance && w.pid != 0 && w.pid != parent &&
                       test_launch::parent_of(w.pid) == ::getpid();
            },
            20s);
    }

    std::filesystem::path log() const { return home_ / "output.log"; }

    // Writes the settings file a started program reads: this process's settings with `change`
    // applied; this process keeps its settings as they were.
    void write_settings(const std::function<void(settings::Settings&)>& change) {
        test_support::EnvGuard env;
        env.set("XDG_CONFIG_HOME", (home_ / "config").string());
        const settings::Settings before = settings::get();
        settings::update(change);
        settings::save_settings();
        settings::update([&](settings::Settings& s) { s = before; });
    }

    // The private runtime folder (0700) handed to a started program, and the program's own
    // folder in it, which is returned.
    std::filesystem::path make_private_temp() const {
        const auto temp = home_ / "runtime" / "quorvalen";
        std::filesystem::create_directories(temp);
        std::filesystem::permissions(home_ / "runtime", std::filesystem::perms::owner_all);
        std::filesystem::permissions(temp, std::filesystem::perms::owner_all);
        return temp;
    }
    EnvChange runtime_env() const { return {"XDG_RUNTIME_DIR", (home_ / "runtime").string()}; }

    test_support::TempDir home_;
    test_x11::Probe probe_;
    std::vector<pid_t> started_;
};

TEST_F(Launch, DebugTitleAndNormalClose) {
    const pid_t pid = start({"--debug"});
    ASSERT_GT(pid, 0);
    auto w = probe_.wait_for([&](const test_x11::TopWindow& t) { return t.pid == pid; }, 20s);
    ASSERT_TRUE(w) << test_launch::read_text(log());
    EXPECT_EQ(w->name, "Quorvalen 4 (DEBUG)");
    EXPECT_EQ(w->klass, "Quorvalen");

    probe_.request_close(w->id);
    EXPECT_EQ(test_launch::wait_exit(pid, 20s), 0);
    // ImGui's UI memory is kept in app.ron beside the settings.
    EXPECT_TRUE(std::filesystem::exists(home_ / "config" / "Quorvalen" / "config" / "app.ron"));

    const pid_t plain = start({"--DeBuG=no"});
    auto w2 = probe_.wait_for([&](const test_x11::TopWindow& t) { return t.pid == plain; }, 20s);
    ASSERT_TRUE(w2);
    EXPECT_EQ(w2->name, "Quorvalen 4");
    probe_.request_close(w2->id);
    EXPECT_EQ(test_launch::wait_exit(plain, 20s), 0);
}

// The application object of the real binary: with the language prompt off and a case to open,
// frames run past the early ends; its construction tidies the private temporary folder.
TEST_F(Launch, ApplicationStartsAndTidiesFilesOfEndedRuns) {
    write_settings([](settings::Settings& s) { s.ask_language_on_start = false; });
    const auto temp = make_private_temp();
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    const auto stale = temp / ("quorvalen-pending-clip-" + std::to_string(gone) + "-a.mp4");
    const auto live = temp / ("quorvalen-mp-plain-" + std::to_string(::getpid()) + "-b");
    std::ofstream(stale) << "x";
    std::ofstream(live) << "x";

    const pid_t pid = start({"--open-case-id", "local-d-1"}, {runtime_env()});
    auto w = probe_.wait_for([&](const test_x11::TopWindow& t) { return t.pid == pid; }, 20s);
    ASSERT_TRUE(w) << test_launch::read_text(log());
    const auto debug_log = home_ / "config" / "Quorvalen" / "config" / "debug.log";
    test_support::wait_until(
        [&] {
            return !std::filesystem::exists(stale) &&
                   test_launch::read_text(debug_log).find("first frame presented") != std::string::npos;
        },
        test_support::kPatience, 50ms);
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(live));
    EXPECT_NE(test_launch::read_text(debug_log).find("first frame presented"), std::string::npos);
    // The rich-text faces arrive from their worker while frames run.
    std::this_thread::sleep_for(3s);
    EXPECT_FALSE(test_launch::wait_exit(pid, 0ms).has_value()) << test_launch::read_text(log());
    EXPECT_EQ(test_launch::read_text(debug_log).find("faces"), std::string::npos) << test_launch::read_text(debug_log);

    probe_.request_close(w->id);
    EXPECT_EQ(test_launch::wait_exit(pid, 20s), 0);
}

// A window opened for a case beside the first one reads the window state the first one keeps,
// and leaves it as it found it when it closes.
TEST_F(Launch, AWindowOpenedForACaseLeavesTheWindowStateAsItFoundIt) {
    write_settings([](settings::Settings& s) { s.ask_language_on_start = false; });
    const auto path = home_ / "config" / "Quorvalen" / "config" / "app.ron";
    const std::string first = "[Window][Kept]\nPos=12,34\nSize=56,78\nCollapsed=0\n\n";
    std::ofstream(path) << first;
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    const pid_t pid = start({"--open-case-id", "local-d-1", "--locked"});
    auto w = probe_.wait_for([&](const test_x11::TopWindow& t) { return t.pid == pid; }, 20s);
    ASSERT_TRUE(w) << test_launch::read_text(log());
    probe_.request_close(w->id);
    EXPECT_EQ(test_launch::wait_exit(pid, 20s), 0);

    EXPECT_EQ(test_launch::read_text(path), first);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "written anew";
}

// The recorder role end to end: the overlay process, a short recording, the flags cleaned up,
// the result written into the state and the GUI resumed in the same process. The state file
// goes once the GUI has read it; the recording goes with its player at the end of the run.
TEST_F(Launch, RecorderRecordsAndResumesTheGui) {
    const auto temp = make_private_temp();
    app::PersistedState state;
    state.drawing_state = elements::DrawingState::empty();
    auto& p = state.recording_params;
    p.abs_x = 40;
    p.abs_y = 60;
    p.width = 201;
    p.height = 151;
    p.fps = 10;
    p.max_seconds = 1;
    p.bitrate = 500'000;
    p.output_path = temp / "quorvalen-recording-7.mp4";
    const auto path = temp / "quorvalen-state-7.json";
    ASSERT_TRUE(state.to_json(path).has_value());

    const pid_t pid = start({"--record-then-resume", path.string()}, {runtime_env()});
    auto w = probe_.wait_for([&](const test_x11::TopWindow& t) { return t.pid == pid && t.instance == "quorvalen"; }, 30s);
    ASSERT_TRUE(w) << test_launch::read_text(log());
    EXPECT_TRUE(test_support::wait_until([&] { return !std::filesystem::exists(path); }, test_support::kPatience, 50ms))
        << "the state file is deleted once read";
    EXPECT_TRUE(std::filesystem::exists(p.output_path)) << "the recording plays as the backdrop";
    EXPECT_GT(std::filesystem::file_size(p.output_path), 0u);
    for (const auto& e : std::filesystem::directory_iterator(temp)) {
        EXPECT_FALSE(e.path().filename().string().starts_with("quorvalen-rec-")) << e.path();
    }
    probe_.request_close(w->id);
    EXPECT_EQ(test_launch::wait_exit(pid, 20s), 0);
    EXPECT_FALSE(std::filesystem::exists(p.output_path)) << "closed with its player";
}

// Ten recordings, some of them ended by a kill that leaves everything behind: once a new start
// has run, the runtime folder holds none of their recordings or states.
TEST_F(Launch, TenRecordingsLeaveNothingInTheRuntimeFolderAfterARestart) {
    write_settings([](settings::Settings& s) { s.ask_language_on_start = false; });
    const auto temp = make_private_temp();
    auto ours = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(temp)) {
            const std::string n = e.path().filename().string();
            if (n.starts_with("quorvalen-recording-") || n.starts_with("quorvalen-state-")) names.push_back(n);
        }
        return names;
    };
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        app::PersistedState state;
        state.drawing_state = elements::DrawingState::empty();
        auto& p = state.recording_params;
        p.abs_x = 40;
        p.abs_y = 60;
        p.width = 128;
        p.height = 96;
        p.fps = 10;
        p.max_seconds = 1;
        p.bitrate = 300'000;
        auto output = app::temp_recording_path(temp);
        auto path = app::temp_state_path(temp);
        ASSERT_TRUE(output && path);
        p.output_path = *output;
        ASSERT_TRUE(state.to_json(*path).has_value());
        const pid_t pid = start({"--record-then-resume", path->string()}, {runtime_env()});
        auto w = probe_.wait_for([&](const test_x11::TopWindow& t) { return t.pid == pid && t.instance == "quorvalen"; },
                                 30s);
        ASSERT_TRUE(w) << test_launch::read_text(log());
        test_support::wait_until([&] { return !std::filesystem::exists(*path); }, test_support::kPatience, 50ms);
        if (i % 3 == 2) {
            // Killed while the recording plays: nothing of it is tidied by this run.
            ::kill(pid, SIGKILL);
            EXPECT_EQ(test_launch::wait_exit(pid, 20s), 128 + SIGKILL);
        } else {
            probe_.request_close(w->id);
            EXPECT_EQ(test_launch::wait_exit(pid, 20s), 0);
        }
    }
    const std::vector<std::string> left = ours();
    EXPECT_FALSE(left.empty()) << "the killed runs left their files";
    // Time passes before the next start; a fresh file could belong to a start that is handing
    // over to its recorder and would be kept.
    for (const auto& n : left) {
        std::filesystem::last_write_time(temp / n, std::filesystem::file_time_type::clock::now() - 5min);
    }

    const pid_t pid = start({}, {runtime_env()});
    auto w = probe_.wait_for([&](const test_x11::TopWindow& t) { return t.pid == pid; }, 20s);
    ASSERT_TRUE(w) << test_launch::read_text(log());
    test_support::wait_until([&] { return ours().empty(); }, test_support::kPatience, 50ms);
    EXPECT_EQ(ours(), std::vector<std::string>{});
    probe_.request_close(w->id);
    EXPECT_EQ(test_launch::wait_exit(pid, 20s), 0);
}

TEST_F(Launch, RestoredStateSizesTheWindow) {
    const auto temp = make_private_temp();
    app::PersistedState state;
    state.drawing_state = elements::DrawingState::empty();
    state.window_size = std::array<float, 2>{1000.0f, 640.0f};
    state.recording_params.output_path = temp / "quorvalen-recording-5.mp4";
    const auto path = home_ / "state.json";
    ASSERT_TRUE(state.to_json(path).has_value());

    const pid_t pid = start({"--restore-state", path.string()}, {runtime_env()});
    auto w = probe_.wait_for([&](const test_x11::TopWindow& t) { return t.pid == pid; }, 20s);
    ASSERT_TRUE(w) << test_launch::read_text(log());
    EXPECT_EQ(w->width, 1000);
    EXPECT_EQ(w->height, 640);
    probe_.request_close(w->id);
    EXPECT_EQ(test_launch::wait_exit(pid, 20s), 0);
}

TEST_F(Launch, OpenGlFailureRelaunchesOnceWithTheSoftwareAdapter) {
    const std::vector<std::string> args = {"--debug", "--open-case-id", "local-d-1", "--locked"};
    const pid_t parent = start(args, {{"QUORVALEN_TEST_GL_FAILURE", "hardware"}});
    ASSERT_GT(parent, 0);
    EXPECT_EQ(test_launch::wait_exit(parent, 20s), 0) << test_launch::read_text(log());

    auto w = relaunched_window("quorvalen", parent);
    ASSERT_TRUE(w) << test_launch::read_text(log());
    adopt(w->pid);
    EXPECT_EQ(w->name, "Quorvalen 4 (DEBUG)");

    auto cmdline = test_launch::proc_list(w->pid, "cmdline");
    ASSERT_FALSE(cmdline.empty());
    EXPECT_EQ(std::vector<std::string>(cmdline.begin() + 1, cmdline.end()), args);
    const auto env = test_launch::proc_list(w->pid, "environ");
    EXPECT_NE(std::find(env.begin(), env.end(), "QUORVALEN_ADAPTER=warp"), env.end());
    EXPECT_NE(std::find(env.begin(), env.end(), "LIBGL_ALWAYS_SOFTWARE=1"), env.end());

    probe_.request_close(w->id);
    EXPECT_EQ(test_launch::wait_exit(w->pid, 20s), 0);
}

TEST_F(Launch, SecondFailureShowsTheMessageAndExitsNonZero) {
    const pid_t parent = start({}, {{"QUORVALEN_TEST_GL_FAILURE", "always"}});
    ASSERT_GT(parent, 0);
    EXPECT_EQ(test_launch::wait_exit(parent, 20s), 0);

    // The relaunched copy fails too and reports instead of relaunching again.
    auto box = relaunched_window("quorvalen-message", parent);
    ASSERT_TRUE(box) << test_launch::read_text(log());
    adopt(box->pid);
    EXPECT_NE(box->pid, parent);
    EXPECT_EQ(box->name, "Quorvalen");
    probe_.press_key(box->id, XK_Return);
    EXPECT_EQ(test_launch::wait_exit(box->pid, 20s), 1);

    const std::string out = test_launch::read_text(log());
    EXPECT_NE(out.find("could not start its graphics"), std::string::npos) << out;
    EXPECT_NE(out.find("create window"), std::string::npos) << out;
    EXPECT_EQ(out.find("could not start its graphics"), out.rfind("could not start its graphics")) << "one report";
}

TEST_F(Launch, ForcedSoftwareAdapterDoesNotRelaunch) {
    const pid_t pid = start({"--record-then-resume"},
                            {{"QUORVALEN_TEST_GL_FAILURE", "always"}, {"QUORVALEN_ADAPTER", "WARP"}});
    ASSERT_GT(pid, 0);
    auto box = probe_.wait_for([&](const test_x11::TopWindow& t) { return t.pid == pid; }, 20s);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->instance, "quorvalen-message");
    probe_.request_close(box->id);
    EXPECT_EQ(test_launch::wait_exit(pid, 20s), 1);
}

// The setting forces the software adapter in the process itself, so a renderer failure there
// is reported at once instead of relaunching.
TEST_F(Launch, SoftwareRendererSettingReportsInsteadOfRelaunching) {
    write_settings([](settings::Settings& s) { s.force_software_renderer = true; });
    ASSERT_TRUE(std::filesystem::exists(home_ / "config" / "Quorvalen" / "config" / "settings.json"));
    const pid_t pid = start({}, {{"QUORVALEN_TEST_GL_FAILURE", "always"}});
    auto box = probe_.wait_for([&](const test_x11::TopWindow& t) { return t.pid == pid; }, 20s);
    ASSERT_TRUE(box) << test_launch::read_text(log());
    EXPECT_EQ(box->instance, "quorvalen-message");
    probe_.request_close(box->id);
    EXPECT_EQ(test_launch::wait_exit(pid, 20s), 1);
}

}  // namespace
