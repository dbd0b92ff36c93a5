// The built program started after its recorder was killed: the restart state with the drawing
// and the open case still lies in the runtime folder with the recording's files. The start takes
// the work up (the window's title names the case) and the recording's files go.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "app/recording/persisted_state.hpp"
#include "launcher.hpp"
#include "settings/settings_file.hpp"
#include "settings/store.hpp"
#include "support/deadline.hpp"
#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"
#include "support/x11_probe.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(UnreturnedRecordingStart, TheWorkComesBackAndTheRecordingsFilesGo) {
    test_x11::Probe probe;
    if (!probe.connected()) GTEST_SKIP() << "no display";
    test_support::TempDir home;
    {
        // The settings the program reads: no language prompt before the first frame.
        test_support::EnvGuard env;
        env.set("XDG_CONFIG_HOME", (home / "config").string());
        const settings::Settings before = settings::get();
        settings::update([](settings::Settings& s) { s.ask_language_on_start = false; });
        settings::save_settings();
        settings::update([&](settings::Settings& s) { s = before; });
    }
    const fs::path temp = home / "runtime" / "quorvalen";
    fs::create_directories(temp);
    fs::permissions(home / "runtime", fs::perms::owner_all);
    fs::permissions(temp, fs::perms::owner_all);

    // What the recorder left when it was killed: the state, the name reserved for the recording
    // (empty), the file it was writing, and its ready flag.
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    app::PersistedState state;
    state.drawing_state = elements::DrawingState::empty();
    state.drawing_state.arrows.emplace_back();
    state.parent_pid = static_cast<uint32_t>(gone);
    state.recording_params.fps = 15;
    state.recording_params.output_path = temp / "quorvalen-recording-1765670400000000001.mp4";
    app::CurrentCase open_case;
    open_case.case_uuid = "5b0f3a52-7c1e-4d5a-9f00-1a2b3c4d5e6f";
    open_case.plate = "QRV4K26";
    state.current_case = open_case;
    const fs::path state_file = temp / "quorvalen-state-1765670400000000000.json";
    ASSERT_TRUE(state.to_json(state_file).has_value());
    const fs::path staging = temp / "quorvalen-recording-1765670400000000001.mp4.tmp";
    const fs::path ready = temp / "quorvalen-rec-ready-1765670400000000002.flag";
    std::ofstream(state.recording_params.output_path).flush();
    std::ofstream(staging) << "partial";
    std::ofstream(ready).flush();
    for (const auto& p : {state_file, state.recording_params.output_path, staging, ready}) {
        fs::last_write_time(p, fs::file_time_type::clock::now() - 10s);
    }

    const fs::path log = home / "output.log";
    const pid_t pid = test_launch::start({},
                                         {{"XDG_CONFIG_HOME", (home / "config").string()},
                                          {"XDG_DATA_HOME", (home / "data").string()},
                                          {"XDG_CACHE_HOME", (home / "cache").string()},
                                          {"XDG_RUNTIME_DIR", (home / "runtime").string()},
                                          {"QUORVALEN_ADAPTER", std::nullopt}},
                                         log);
    ASSERT_GT(pid, 0);
    auto w = probe.wait_for(
        [&](const test_x11::TopWindow& t) { return t.pid == pid && t.name.find("QRV4K26") != std::string::npos; },
        60s);
    EXPECT_TRUE(w) << "the open case is back\n" << test_launch::read_text(log);
    (void)test_support::wait_until([&] { return !fs::exists(state_file); }, 30s, 50ms);
    for (const auto& p : {state_file, state.recording_params.output_path, staging, ready}) {
        EXPECT_FALSE(fs::exists(p)) << p;
    }

    if (w) probe.request_close(w->id);
    if (!w || !test_launch::wait_exit(pid, 20s)) {
        ::kill(pid, SIGKILL);
        (void)test_launch::wait_exit(pid, 5s);
    }
}

}  // namespace
