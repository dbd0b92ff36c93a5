// The main window destroyed by another X client, as `xdotool windowclose` does, with the
// program running as a process of its own on the private X server: the process ends within a
// bounded time as after a close (exit status 0, the window state written) and lets go of the
// outbox lock, so that the next start drains the outboxes. Once after a screen grab made while
// the window runs (the capture keeps its X connection for the whole process), and once without.
//
// The program is this test program started again (support/test_child.hpp), whose child test
// runs the program's own entry on the parent's X server; its grab is the capture's screen copy.

#include "main/entry.hpp"
#include "platform/screen_capture.hpp"
#include "settings/settings_file.hpp"
#include "settings/store.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "launcher.hpp"
#include "support/deadline.hpp"
#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"
#include "support/test_child.hpp"
#include "support/x11_probe.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What the parent tells the child: the X server to use, the folder of the hand-shake files, and
// whether to grab the screen once the parent asks.
constexpr const char* kDisplayVar = "QRV_WINDOW_GONE_DISPLAY";
constexpr const char* kFolderVar = "QRV_WINDOW_GONE_FOLDER";
constexpr const char* kGrabVar = "QRV_WINDOW_GONE_GRAB";
constexpr const char* kGrabAsked = "grab-asked";
constexpr const char* kGrabDone = "grab-done";

std::string read_file(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& p, const std::string& text) {
    std::ofstream(p.string() + ".tmp") << text;
    fs::rename(p.string() + ".tmp", p);
}

// Whether `lock` is free: an exclusive flock on it, let go at once.
bool lock_free(const fs::path& lock) {
    const int fd = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return taken;
}

// The program: its own entry, as the executable runs it. With a grab asked for, a thread waits
// for the parent's word that the window runs, copies a part of the screen as the capture does
// and answers.
TEST(WindowGoneChild, RunsTheProgram) {
    const char* display = std::getenv(kDisplayVar);
    const char* folder = std::getenv(kFolderVar);
    if (display == nullptr || folder == nullptr) GTEST_SKIP() << "started by the WindowGone tests";
    ::setenv("DISPLAY", display, 1);
    if (std::getenv(kGrabVar) != nullptr) {
        std::thread([dir = fs::path(folder)] {
            if (!test_support::wait_until([&] { return fs::exists(dir / kGrabAsked); })) return;
            const bool grabbed = platform::capture_screen_rect(0, 0, 64, 48, 0).has_value();
            write_file(dir / kGrabDone, grabbed ? "ok" : "failed");
        }).detach();
    }
    char name[] = "quorvalen";
    char* argv[] = {name, nullptr};
    std::exit(qrv_main::run(1, argv));
}

class WindowGone : public ::testing::Test {
protected:
    void SetUp() override {
        if (!probe_.connected()) GTEST_SKIP() << "no display";
        // The language prompt is answered already.
        test_support::EnvGuard env;
        env.set("XDG_CONFIG_HOME", (home_ / "config").string());
        const settings::Settings before = settings::get();
        settings::update([](settings::Settings& s) { s.ask_language_on_start = false; });
        settings::save_settings();
        settings::update([&](settings::Settings& s) { s = before; });
        fs::create_directories(home_ / "runtime");
        fs::permissions(home_ / "runtime", fs::perms::owner_all);
    }

    // Starts the program, waits until its window runs frames and holds the outbox lock, grabs
    // the screen in it when `grab`, destroys its window from this process's own X connection
    // and checks how the program ended.
    void destroy_window_and_expect_a_close(bool grab) {
        test_support::ChildVariables vars = {
            {kDisplayVar, std::getenv("DISPLAY")},
            {kFolderVar, home_.path().string()},
            {"XDG_CONFIG_HOME", (home_ / "config").string()},
            {"XDG_DATA_HOME", (home_ / "data").string()},
            {"XDG_CACHE_HOME", (home_ / "cache").string()},
            {"XDG_RUNTIME_DIR", (home_ / "runtime").string()},
        };
        if (grab) vars.emplace_back(kGrabVar, "1");
        test_support::TestChild program("WindowGoneChild.RunsTheProgram", vars);
        ASSERT_TRUE(program.started()) << program.started().error();

        const auto window =
            probe_.wait_for([](const test_x11::TopWindow& w) { return w.instance == "quorvalen"; }, 60s);
        ASSERT_TRUE(window) << "no window";
        const fs::path config = home_ / "config" / "Quorvalen" / "config";
        ASSERT_TRUE(test_support::wait_until(
            [&] { return test_launch::read_text(config / "debug.log").find("first frame presented") != std::string::npos; },
            test_support::kPatience, 20ms));
        const fs::path lock = config / "outboxes.lock";
        ASSERT_TRUE(fs::exists(lock));
        ASSERT_FALSE(lock_free(lock)) << "the program holds the outbox lock";
        if (grab) {
            write_file(home_ / kGrabAsked, "");
            ASSERT_TRUE(test_support::wait_until([&] { return fs::exists(home_ / kGrabDone); }));
            ASSERT_EQ(read_file(home_ / kGrabDone), "ok");
        }

        Display* other = XOpenDisplay(nullptr);
        ASSERT_NE(other, nullptr);
        XDestroyWindow(other, window->id);
        XSync(other, False);
        XCloseDisplay(other);

        const auto ended = program.wait(test_support::kPatience);
        ASSERT_TRUE(ended) << ended.error() << "\n" << test_launch::read_text(config / "debug.log");
        EXPECT_TRUE(ended->exited_normally()) << "signal " << ended->signal;
        EXPECT_EQ(ended->code, 0) << test_launch::read_text(config / "debug.log");
        EXPECT_TRUE(lock_free(lock));
        EXPECT_TRUE(fs::exists(config / "app.ron")) << "the window state is written as on a close";
    }

    test_support::TempDir home_;
    test_x11::Probe probe_;
};

TEST_F(WindowGone, AfterAScreenGrabTheProgramEndsAsOnAClose) { destroy_window_and_expect_a_close(true); }

TEST_F(WindowGone, WithoutAGrabTheProgramEndsAsOnAClose) { destroy_window_and_expect_a_close(false); }

}  // namespace
