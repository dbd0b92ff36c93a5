// The window state file: read only when it is a regular file, written private.

#include "main/window_state_file.hpp"

#include <imgui.h>
#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace qrv_main {
namespace {

class WindowStateFile : public ::testing::Test {
protected:
    void SetUp() override {
        ctx_ = ImGui::CreateContext();
        // Stops ImGui from loading and saving its own ini file, so settings move only through the
        // load and save calls under test. The context must exist before GetIO is called.
        ImGui::GetIO().IniFilename = nullptr;
    }
    void TearDown() override { ImGui::DestroyContext(ctx_); }
    ImGuiContext* ctx_ = nullptr;
    test_support::TempDir dir;
};

TEST_F(WindowStateFile, FifoInItsPlaceDoesNotBlockTheStart) {
    const auto path = dir / "app.ron";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    load_window_state(path);  // returns at once instead of waiting for a writer
    SUCCEED();
}

TEST_F(WindowStateFile, SavedPrivatelyAndReadBack) {
    const auto path = dir / "app.ron";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // load. The file is then made 0644 to show that saving narrows an existing file's mode to
    // 0600.
    std::ofstream(path) << "[Window][Kept]\nPos=12,34\nSize=56,78\nCollapsed=0\n";
    ::chmod(path.c_str(), 0644);
    load_window_state(path);
    save_window_state(path, true, true);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // No window named Kept is opened here, so its entry can reach the saved file only through the
    // settings loaded before.
    EXPECT_NE(text.find("[Window][Kept]"), std::string::npos) << text;
    EXPECT_NE(text.find("Pos=12,34"), std::string::npos) << text;
}

}  // namespace
}  // namespace qrv_main
