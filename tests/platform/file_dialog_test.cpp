// The zenity file dialog: the argv it runs, and how its answer is read, against a stand-in
// "zenity" script placed first on PATH.

#include "platform/file_dialog.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

// The third label holds a bar, the character that separates label and patterns in a zenity filter,
// so the expected argument spells it A/B.
platform::SaveFileRequest request() {
    return platform::SaveFileRequest{{{"PNG", {"png"}}, {"JPEG", {"jpg", "jpeg"}}, {"A|B", {"bmp"}}}, "screenshot.png"};
}

TEST(ZenityFileDialog, ArgvCarriesFiltersAndNameAsSingleArguments) {
    const std::vector<std::string> want = {
        "zenity", "--file-selection", "--save", "--confirm-overwrite", "--filename=screenshot.png",
        "--file-filter=PNG | *.png", "--file-filter=JPEG | *.jpg *.jpeg", "--file-filter=A/B | *.bmp",
    };
    EXPECT_EQ(platform::zenity_save_argv(request()), want);
    // The name holds spaces and a semicolon and still has to arrive unquoted and unchanged as one
    // argument, because no shell splits an argv. Without filters it is also the last argument.
    platform::SaveFileRequest odd{{}, "my shot; rm -rf ~.png"};
    EXPECT_EQ(platform::zenity_save_argv(odd).back(), "--filename=my shot; rm -rf ~.png");
    // Opening asks for an existing file: no save or overwrite options, no proposed name.
    const std::vector<std::string> open = {"zenity", "--file-selection", "--file-filter=Images | *.png *.gif"};
    EXPECT_EQ(platform::zenity_open_argv({{{"Images", {"png", "gif"}}}}), open);
}

// Installs a "zenity" that records its arguments, prints `answer` and exits with `code`.
class StandInZenity {
public:
    StandInZenity(const test_support::TempDir& dir, const std::string& answer, int code) : args_(dir / "args") {
        const fs::path bin = dir / "bin";
        fs::create_directories(bin);
        // The temporary stream closes with this statement, which matters because Linux refuses to
        // execute a file still open for writing. The script writes one argument per line, so an
        // argument with spaces stays on a single line.
        std::ofstream(bin / "zenity") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                                      << args_.string() << "'\nprintf '%s' '" << answer << "'\nexit " << code
                                      << "\n";
        ::chmod((bin / "zenity").c_str(), 0755);
        const char* path = ::getenv("PATH");
        env_.set("PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin"));
    }
    std::string args() const {
        std::ifstream in(args_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    fs::path args_;
    test_support::EnvGuard env_;
};

// An answer has two layers: the outer result tells whether the dialog worked, the inner optional
// whether a file was chosen. Exit code 0 gives a path, 1 gives success with no choice, and 255
// gives an error that names the code.
TEST(ZenityFileDialog, ReadsTheChosenPathCancelAndFailure) {
    test_support::TempDir dir;
    {
        StandInZenity zenity(dir, "/home/u/shots/engine one.png\n", 0);
        auto chosen = platform::system_file_dialog()->save_file(request());
        ASSERT_TRUE(chosen) << chosen.error();
        ASSERT_TRUE(*chosen);
        // The newline that ends zenity's output is dropped, while the space inside the name stays.
        EXPECT_EQ((*chosen)->path, fs::path("/home/u/shots/engine one.png"));
        EXPECT_FALSE((*chosen)->filter);
        // The newline at the end of the searched text shows that the filter was passed as one
        // whole argument.
        EXPECT_NE(zenity.args().find("--file-filter=JPEG | *.jpg *.jpeg\n"), std::string::npos);
    }
    {
        StandInZenity zenity(dir, "/home/u/logo.png\n", 0);
        auto chosen = platform::system_file_dialog()->open_file({{{"Images", {"png"}}}});
        ASSERT_TRUE(chosen && *chosen);
        EXPECT_EQ((*chosen)->path, fs::path("/home/u/logo.png"));
        EXPECT_EQ(zenity.args().find("--save"), std::string::npos);
    }
    {
        StandInZenity zenity(dir, "", 1);
        auto cancelled = platform::system_file_dialog()->save_file(request());
        ASSERT_TRUE(cancelled) << cancelled.error();
        EXPECT_FALSE(*cancelled);
    }
    {
        StandInZenity zenity(dir, "", 255);
        auto failed = platform::system_file_dialog()->save_file(request());
        ASSERT_FALSE(failed);
        EXPECT_NE(failed.error().find("255"), std::string::npos);
    }
}

TEST(ZenityFileDialog, MissingProgramIsAnError) {
    test_support::EnvGuard env;
    // With a missing folder as the whole search path, an installed zenity cannot be found either.
    env.set("PATH", "/nonexistent");
    EXPECT_FALSE(platform::system_file_dialog()->save_file(request()));
}

}  // namespace
