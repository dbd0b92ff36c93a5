#include "util/fs_quiet.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

class RemoveFileQuiet : public testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }
    fs::path make_file(const std::string& name) {
        const fs::path p = dir_ / name;
        std::ofstream(p) << "data";
        return p;
    }
    test_support::TempDir dir_;
};

TEST_F(RemoveFileQuiet, DeletesPlainAndReadOnlyFiles) {
    const fs::path plain = make_file("plain.tmp");
    const fs::path read_only = make_file("read-only.part");
    fs::permissions(read_only, fs::perms::owner_read);
    util::remove_file_quiet(plain);
    util::remove_file_quiet(read_only);
    EXPECT_FALSE(fs::exists(plain));
    EXPECT_FALSE(fs::exists(read_only));
}

TEST_F(RemoveFileQuiet, DropsErrorsAndLeavesOthersAlone) {
    util::remove_file_quiet(dir_ / "missing");
    util::remove_file_quiet(dir_ / "no-such-folder" / "file");
    util::remove_file_quiet("");

    const fs::path folder = dir_ / "empty-folder";
    fs::create_directory(folder);
    util::remove_file_quiet(folder);
    EXPECT_TRUE(fs::is_directory(folder));

    // A link goes, its target stays.
    const fs::path target = make_file("target");
    const fs::path link = dir_ / "link";
    fs::create_symlink(target, link);
    util::remove_file_quiet(link);
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_TRUE(fs::exists(target));
}

}  // namespace
