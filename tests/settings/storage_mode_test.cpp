// The storage mode now (settings/storage_mode.hpp): the mode another window saved is taken by the
// next decision here even when one read of the file failed in between, and what follows the mode
// outside the settings runs once it is taken. And the one read itself: no source outside the
// settings library and the settings window's working copy reads the field on its own.

#include "settings/storage_mode.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "settings/settings_file.hpp"
#include "settings/store.hpp"
#include "settings/store_operations.hpp"
#include "support/deadline.hpp"
#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"
#include "support/test_child.hpp"

namespace {

namespace fs = std::filesystem;
using settings::CaseStorageMode;

constexpr const char* kChildVariable = "QRV_STORAGE_MODE_CHILD";

// Another window: it loads the settings file and saves local-only storage as the user's choice.
TEST(StorageModeChild, SavesLocalOnly) {
    if (std::getenv(kChildVariable) == nullptr) GTEST_SKIP() << "runs only as the other window of the storage mode tests";
    settings::load_settings();
    settings::save_case_storage_mode(CaseStorageMode::LocalOnly);
    const auto dir = settings::config_dir();
    if (!dir) std::_Exit(10);
    const auto saved = settings::read_settings_file(*dir / "settings.json");
    std::_Exit(saved && saved->case_storage_mode == CaseStorageMode::LocalOnly ? 0 : 11);
}

// Until its end, no descriptor is left for this process to open: the lowest free one is the limit.
class NoDescriptorLeft {
public:
    NoDescriptorLeft() {
        ok_ = ::getrlimit(RLIMIT_NOFILE, &saved_) == 0;
        const int lowest = ::dup(0);
        ok_ = ok_ && lowest >= 0;
        if (lowest >= 0) ::close(lowest);
        rlimit none = saved_;
        none.rlim_cur = static_cast<rlim_t>(lowest);
        ok_ = ok_ && ::setrlimit(RLIMIT_NOFILE, &none) == 0;
    }
    ~NoDescriptorLeft() { (void)::setrlimit(RLIMIT_NOFILE, &saved_); }
    NoDescriptorLeft(const NoDescriptorLeft&) = delete;
    NoDescriptorLeft& operator=(const NoDescriptorLeft&) = delete;
    [[nodiscard]] bool ok() const { return ok_; }

private:
    rlimit saved_{};
    bool ok_ = false;
};

class StorageModeNow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(root_.path().empty());
        env_.set("XDG_CONFIG_HOME", (root_ / "xdg").string());
        settings::update([](settings::Settings& s) { s = settings::Settings::defaults(); });
        settings::on_case_storage_mode_taken([this] { taken_.fetch_add(1); });
    }
    void TearDown() override {
        settings::on_case_storage_mode_taken({});
        settings::update([](settings::Settings& s) { s = settings::Settings::defaults(); });
    }

    // This window started with cloud storage saved; the other window then chose local-only.
    void local_only_chosen_in_another_window() {
        settings::save_case_storage_mode(CaseStorageMode::CloudSync);
        settings::load_settings();
        ASSERT_FALSE(settings::local_only_storage_now());
        test_support::TestChild other("StorageModeChild.SavesLocalOnly", {{kChildVariable, "1"}});
        ASSERT_TRUE(other.started()) << other.started().error();
        const auto ended = other.wait();
        ASSERT_TRUE(ended) << ended.error();
        ASSERT_TRUE(ended->exited_normally() && ended->code == 0) << "code " << ended->code;
    }

    test_support::TempDir root_;
    test_support::EnvGuard env_;
    std::atomic<int> taken_{0};
};

// A decision whose read of the file fails (no descriptor left) cannot know the other window's
// choice; the next decision, whose read succeeds, takes it, and the hook runs once for it.
TEST_F(StorageModeNow, AFailedReadDoesNotHideTheModeAnotherWindowSaved) {
    ASSERT_NO_FATAL_FAILURE(local_only_chosen_in_another_window());
    ASSERT_TRUE(settings::wait_for_background_saves(test_support::kPatience));
    {
        NoDescriptorLeft none;
        ASSERT_TRUE(none.ok());
        EXPECT_NE(settings::case_storage_mode_now(), CaseStorageMode::LocalOnly);
    }
    EXPECT_EQ(taken_.load(), 0);
    EXPECT_TRUE(settings::local_only_storage_now()) << "the file was taken as seen by the read that failed";
    EXPECT_EQ(taken_.load(), 1);
    EXPECT_TRUE(settings::local_only_storage_now());
    EXPECT_EQ(taken_.load(), 1) << "the same file taken twice";
}

// Every decision reads the mode through case_storage_mode_now: outside the settings library, the
// only code that touches the field is the settings window's working copy of the user's edit
// (its `working` and `snapshot` records), which saves through the settings library.
TEST(StorageModeReaders, NoSourceOutsideTheSettingsReadsTheFieldItself) {
    const fs::path src = fs::path(QRV_SOURCE_DIR) / "src";
    ASSERT_TRUE(fs::is_directory(src)) << src;
    const std::regex field(R"((\.|->|::)\s*case_storage_mode\b)");
    const std::regex working_copy(R"(\b(working|snapshot)\s*\.\s*case_storage_mode\b)");
    const std::vector<fs::path> own = {src / "settings", src / "ui" / "settings"};
    std::vector<std::string> readers;
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        if (!entry.is_regular_file()) continue;
        const fs::path& p = entry.path();
        if (p.extension() != ".cpp" && p.extension() != ".hpp" && p.extension() != ".h") continue;
        const bool in_settings = std::ranges::any_of(own, [&](const fs::path& dir) {
            const auto rel = p.lexically_relative(dir);
            return !rel.empty() && *rel.begin() != "..";
        });
        if (in_settings) continue;
        ++files;
        std::ifstream in(p);
        std::string line;
        for (int n = 1; std::getline(in, line); ++n) {
            const std::string rest = std::regex_replace(line, working_copy, "");
            if (std::regex_search(rest, field)) {
                readers.push_back(p.lexically_relative(src).string() + ":" + std::to_string(n) + ": " + line);
            }
        }
    }
    EXPECT_GT(files, 100u) << "the sources were not found where the scan looks";
    std::ostringstream listed;
    for (const std::string& r : readers) listed << "\n  " << r;
    EXPECT_TRUE(readers.empty()) << "read the storage mode without settings::case_storage_mode_now:" << listed.str();
}

}  // namespace
