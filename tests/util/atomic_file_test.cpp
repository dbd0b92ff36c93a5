#include "util/atomic_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void put(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

mode_t mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

class AtomicFile : public ::testing::Test {
protected:
    void SetUp() override { old_umask_ = ::umask(022); }
    void TearDown() override { ::umask(old_umask_); }
    test_support::TempDir dir;
    mode_t old_umask_ = 0;
};

TEST_F(AtomicFile, WritesAndReplacesWithExactModeAndNoLeftover) {
    const fs::path target = dir / "settings.json";
    struct Case { std::string bytes; mode_t mode; };
    const Case cases[] = {{"first", 0600}, {std::string("\0bin\0", 5), 0640}, {"", 0600}};
    for (const auto& c : cases) {
        ASSERT_TRUE(util::write_file_atomic(target, c.bytes, c.mode).has_value());
        EXPECT_EQ(slurp(target), c.bytes);
        EXPECT_EQ(mode_of(target), c.mode);
        EXPECT_FALSE(fs::exists(dir / "settings.json.tmp"));
    }
}

TEST_F(AtomicFile, LeftoverTemporaryFromACrashIsOverwrittenWithTheRightMode) {
    const fs::path target = dir / "a.json";
    put(dir / "a.json.tmp", "stale and much longer than the new content");
    fs::permissions(dir / "a.json.tmp", fs::perms::all);
    ASSERT_TRUE(util::write_file_atomic(target, "new").has_value());
    EXPECT_EQ(slurp(target), "new");
    EXPECT_EQ(mode_of(target), 0600u);
}

TEST_F(AtomicFile, FailedWriteLeavesTheTargetAndNoTemporary) {
    // A folder in the way of the rename: the write fails after the temporary was made.
    const fs::path blocked = dir / "blocked";
    fs::create_directory(blocked);
    put(blocked / "inside", "keep");
    auto r = util::write_file_atomic(blocked, "data");
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().find("rename"), std::string::npos) << r.error();
    EXPECT_TRUE(fs::is_directory(blocked));
    EXPECT_EQ(slurp(blocked / "inside"), "keep");
    EXPECT_FALSE(fs::exists(dir / "blocked.tmp"));

    // A symlink planted at the temporary name is not followed: its target is not written.
    const fs::path target = dir / "b.json";
    put(target, "old");
    put(dir / "elsewhere", "victim");
    fs::create_symlink(dir / "elsewhere", dir / "b.json.tmp");
    ASSERT_FALSE(util::write_file_atomic(target, "new").has_value());
    EXPECT_EQ(slurp(target), "old");
    EXPECT_EQ(slurp(dir / "elsewhere"), "victim");

    // A missing folder.
    EXPECT_FALSE(util::write_file_atomic(dir / "missing" / "c.json", "x").has_value());
}

TEST_F(AtomicFile, ReadOnlyFolderLeavesTheTargetIntact) {
    if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
    const fs::path sub = dir / "ro";
    fs::create_directory(sub);
    put(sub / "t.json", "old");
    fs::permissions(sub, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(util::write_file_atomic(sub / "t.json", "new").has_value());
    fs::permissions(sub, fs::perms::owner_all);
    EXPECT_EQ(slurp(sub / "t.json"), "old");
    EXPECT_FALSE(fs::exists(sub / "t.json.tmp"));
}

TEST_F(AtomicFile, PrivateDirCreatesMissingFoldersOwnerOnly) {
    fs::create_directory(dir / "existing");
    fs::permissions(dir / "existing", fs::perms::owner_all | fs::perms::group_read |
                                          fs::perms::group_exec);
    const fs::path leaf = dir / "existing" / "a" / "b";
    ASSERT_TRUE(util::create_private_dir(leaf).has_value());
    EXPECT_EQ(mode_of(dir / "existing" / "a"), 0700u);
    EXPECT_EQ(mode_of(leaf), 0700u);
    EXPECT_EQ(mode_of(dir / "existing"), 0750u) << "an existing folder is left as it is";
    EXPECT_TRUE(util::create_private_dir(leaf).has_value()) << "existing leaf is fine";

    put(dir / "file", "x");
    auto r = util::create_private_dir(dir / "file" / "sub");
    ASSERT_FALSE(r.has_value());
    EXPECT_FALSE(util::create_private_dir(dir / "file").has_value());
}

TEST_F(AtomicFile, ReadFileHonoursTheSizeCap) {
    const fs::path p = dir / "data.bin";
    put(p, std::string(100, 'x'));
    struct Case { std::uint64_t cap; bool ok; };
    const Case cases[] = {{100, true}, {1000, true}, {99, false}, {0, false}};
    for (const auto& c : cases) {
        auto r = util::read_file(p, c.cap);
        EXPECT_EQ(r.has_value(), c.ok) << c.cap;
        if (r) {
            EXPECT_EQ(r->size(), 100u);
        }
    }
    put(dir / "empty", "");
    EXPECT_EQ(util::read_file(dir / "empty", 0).value(), "");

    auto missing = util::read_file(dir / "nope", 10);
    ASSERT_FALSE(missing.has_value());
    EXPECT_NE(missing.error().find("nope"), std::string::npos);
    EXPECT_FALSE(util::read_file(dir.path(), 10).has_value());
}

}  // namespace
