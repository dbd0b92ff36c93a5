/*
 * Checks file writes that go through a temporary name, the removal of abandoned temporaries,
 * capped reads and the creation of owner-only folders, on a real file system. Most tests compare
 * the full sorted list of names in the folder, so a forgotten temporary fails them even when the
 * target is right. Awkward objects such as FIFOs, links and folders are put in the way to see that
 * calls neither block on them nor write through them. A replacement mkdir counts calls for the one
 * test that cares how many are made.
 */
#include "util/atomic_file.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>
#include <fstream>

#include "support/temp_dir.hpp"

// The process's mkdir calls, counted while a test asks for it.
std::atomic<bool> g_count_mkdirs{false};
// Set back to zero before each counted call, because the total runs on for the whole process.
std::atomic<int> g_mkdirs{0};

// Defined in the program itself, this is found by the dynamic linker ahead of the C library's
// mkdir. It has to keep that function's exact name, C linkage and signature, and must still create
// the folder, since other tests depend on it.
extern "C" int mkdir(const char* path, mode_t mode) {
    using Mkdir = int (*)(const char*, mode_t);
    // RTLD_NEXT finds the next definition after this one; calling mkdir by name here would recurse
    // without end. The static is looked up once, on the first call.
    static const auto real = reinterpret_cast<Mkdir>(::dlsym(RTLD_NEXT, "mkdir"));
    // Counts attempts, including those that fail because the folder is already there, which is the
    // waste the test looks for.
    if (g_count_mkdirs.load()) g_mkdirs.fetch_add(1);
    return real(path, mode);
}

namespace {

namespace fs = std::filesystem;

// Opened in binary and read to the end, so NUL bytes are kept; a missing file gives an empty
// string.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The unnamed stream is closed at the end of the statement, so the bytes are in the file when this
// returns.
void put(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// lstat reports on a link itself rather than its target. The mask keeps the permission bits
// together with setuid, setgid and sticky, and drops the file type.
mode_t mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

// The names in a folder, sorted.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    // Directory iteration has no fixed order; sorting lets the result be compared with a literal
    // list.
    std::sort(out.begin(), out.end());
    return out;
}

class AtomicFile : public ::testing::Test {
protected:
    // The umask belongs to the whole process, so it is fixed here and restored in TearDown. With
    // 077 inherited from a shell, a plain open asking for 0640 would give 0600; with 022, a folder
    // made with the usual 0777 comes out as 0755 and is told apart from 0700.
    void SetUp() override { old_umask_ = ::umask(022); }
    void TearDown() override { ::umask(old_umask_); }
    test_support::TempDir dir;
    mode_t old_umask_ = 0;
};

TEST_F(AtomicFile, WritesAndReplacesWithExactModeAndNoLeftover) {
    const fs::path target = dir / "settings.json";
    struct Case { std::string bytes; mode_t mode; };
    // The length 5 is given because a string built from the literal alone would end at its leading
    // NUL. The mode goes from 0600 to 0640 and back, so each replacement must take the mode asked
    // for, not the one of the file it replaces. The empty write comes last to show that no old
    // bytes remain.
    const Case cases[] = {{"first", 0600}, {std::string("\0bin\0", 5), 0640}, {"", 0600}};
    for (const auto& c : cases) {
        ASSERT_TRUE(util::write_file_atomic(target, c.bytes, c.mode).has_value());
        EXPECT_EQ(slurp(target), c.bytes);
        EXPECT_EQ(mode_of(target), c.mode);
        EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"settings.json"}));
    }
}

// A write that must not replace: the first takes the name, a later one leaves the file as it is,
// also when what has the name is a link; neither leaves a temporary behind.
TEST_F(AtomicFile, ANewFileNeverReplacesOneOfItsName) {
    const fs::path target = dir / "v-1.json";
    // The result has two layers: the outer one says whether the call failed, the inner bool
    // whether this call took the name. Finding the name taken is false, not an error.
    auto written = util::write_new_file_atomic(target, "mine");
    ASSERT_TRUE(written) << written.error();
    EXPECT_TRUE(*written);
    EXPECT_EQ(mode_of(target), 0600);
    written = util::write_new_file_atomic(target, "theirs");
    ASSERT_TRUE(written) << written.error();
    EXPECT_FALSE(*written);
    EXPECT_EQ(slurp(target), "mine");

    const fs::path dangling = dir / "v-2.json";
    // The link points at nothing, so a check that follows links would call the name free. The name
    // must count as taken, and no file may appear at the link's target.
    fs::create_symlink(dir / "nowhere", dangling);
    written = util::write_new_file_atomic(dangling, "theirs");
    ASSERT_TRUE(written) << written.error();
    EXPECT_FALSE(*written);
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"v-1.json", "v-2.json"}));
}

TEST_F(AtomicFile, WhateverLiesAtTheOldTemporaryNameIsNeitherOpenedNorFollowed) {
    // A FIFO would block an open for writing; a symlink would make an O_NOFOLLOW open fail or,
    // followed, write elsewhere. Each write takes a fresh, exclusively created name instead.
    const fs::path target = dir / "settings.json";
    put(target, "old");
    put(dir / "elsewhere", "victim");
    ASSERT_EQ(::mkfifo((dir / "settings.json.tmp").c_str(), 0600), 0);
    fs::create_symlink(dir / "elsewhere", dir / "settings.json.1.0.tmp");
    // Two writes in a row show that the first one leaves nothing that hinders the next.
    for (const char* bytes : {"new", "newer"}) {
        ASSERT_TRUE(util::write_file_atomic(target, bytes).has_value());
        EXPECT_EQ(slurp(target), bytes);
        EXPECT_EQ(mode_of(target), 0600u);
    }
    EXPECT_EQ(slurp(dir / "elsewhere"), "victim");
    // The planted entries are still there as well: a write does not clear away names it did not
    // create.
    EXPECT_EQ(names_in(dir.path()),
              (std::vector<std::string>{"elsewhere", "settings.json", "settings.json.1.0.tmp", "settings.json.tmp"}));
}

TEST_F(AtomicFile, StaleTemporariesOfDeadWritersAreRemoved) {
    const fs::path target = dir / "settings.json";
    // pid_max never reaches this value, so no process owns it.
    const std::string dead = "settings.json.2147483646.7.tmp";
    // The number after the target's name is the writer's process id; this one is the test's own,
    // so its owner is certainly running.
    const std::string alive = "settings.json." + std::to_string(::getpid()) + ".3.tmp";
    for (const auto& name : {dead, alive, std::string("settings.json.tmp"), std::string("settings.json.x.1.tmp"),
                             std::string("other.json.2147483646.1.tmp")}) {
        put(dir / name, "partial");
    }
    // Of the five files only the dead writer's one goes. The count of 1 also shows that
    // settings.json.tmp stayed, which has no process id and is not looked at below.
    EXPECT_EQ(util::remove_stale_temporaries(target), 1u);
    EXPECT_FALSE(fs::exists(dir / dead));
    EXPECT_TRUE(fs::exists(dir / alive)) << "a running writer keeps its file";
    EXPECT_TRUE(fs::exists(dir / "other.json.2147483646.1.tmp")) << "another target's file";
    EXPECT_TRUE(fs::exists(dir / "settings.json.x.1.tmp"));
}

TEST_F(AtomicFile, ReadFileRefusesWhatIsNotARegularFile) {
    // A FIFO at the path must not block the reader waiting for a writer.
    const fs::path fifo = dir / "settings.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto r = util::read_file(fifo, 1024);
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().find("not a regular file"), std::string::npos) << r.error();
    // A device opens without blocking and reads as empty, so only a check of the file type can
    // refuse it.
    EXPECT_FALSE(util::read_file("/dev/null", 1024).has_value());

    // A symlink to a regular file reads as that file.
    put(dir / "real.json", "{}");
    fs::create_symlink(dir / "real.json", dir / "link.json");
    EXPECT_EQ(util::read_file(dir / "link.json", 1024).value(), "{}");
}

TEST_F(AtomicFile, FailedWriteLeavesTheTargetAndNoTemporary) {
    // A folder in the way of the rename: the write fails after the temporary was made.
    const fs::path blocked = dir / "blocked";
    fs::create_directory(blocked);
    // The file inside shows that the folder was not emptied to make room for the new name.
    put(blocked / "inside", "keep");
    auto r = util::write_file_atomic(blocked, "data");
    ASSERT_FALSE(r.has_value());
    // The error names the step that failed, which confirms that the write got as far as the
    // rename.
    EXPECT_NE(r.error().find("rename"), std::string::npos) << r.error();
    EXPECT_TRUE(fs::is_directory(blocked));
    EXPECT_EQ(slurp(blocked / "inside"), "keep");
    EXPECT_FALSE(fs::exists(dir / "blocked.tmp"));

    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"blocked"}));

    // A missing folder.
    EXPECT_FALSE(util::write_file_atomic(dir / "missing" / "c.json", "x").has_value());
}

TEST_F(AtomicFile, ReadOnlyFolderLeavesTheTargetIntact) {
    if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
    const fs::path sub = dir / "ro";
    fs::create_directory(sub);
    put(sub / "t.json", "old");
    // The old file itself stays writable, so writing it in place would succeed. The write must
    // fail instead, because it needs a new name in the folder.
    fs::permissions(sub, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(util::write_file_atomic(sub / "t.json", "new").has_value());
    fs::permissions(sub, fs::perms::owner_all);
    EXPECT_EQ(slurp(sub / "t.json"), "old");
    EXPECT_EQ(names_in(sub), (std::vector<std::string>{"t.json"}));
}

TEST_F(AtomicFile, PrivateDirCreatesMissingFoldersOwnerOnly) {
    fs::create_directory(dir / "existing");
    // Owner all plus group read and execute is 0750, a mode that differs from 0700, so tightening
    // an existing folder would be noticed.
    fs::permissions(dir / "existing", fs::perms::owner_all | fs::perms::group_read |
                                          fs::perms::group_exec);
    const fs::path leaf = dir / "existing" / "a" / "b";
    ASSERT_TRUE(util::create_private_dir(leaf).has_value());
    EXPECT_EQ(mode_of(dir / "existing" / "a"), 0700u);
    EXPECT_EQ(mode_of(leaf), 0700u);
    EXPECT_EQ(mode_of(dir / "existing"), 0750u) << "an existing folder is left as it is";
    EXPECT_TRUE(util::create_private_dir(leaf).has_value()) << "existing leaf is fine";

    put(dir / "file", "x");
    // A regular file stands where a parent folder is needed, so the path cannot be made. Below,
    // the file is the requested path itself: being there is not enough, it has to be a folder.
    auto r = util::create_private_dir(dir / "file" / "sub");
    ASSERT_FALSE(r.has_value());
    EXPECT_FALSE(util::create_private_dir(dir / "file").has_value());
}

// Every outbox call prepares its folder: one that is there costs a look at it, not a mkdir of
// every component from the root.
TEST_F(AtomicFile, PrivateDirMakesOnlyTheFoldersThatAreMissing) {
    // The rows build on one another and must keep their order: the first makes a, b, c and d with
    // four calls, the second finds them all, and the third adds only e.
    const fs::path deep = dir / "a" / "b" / "c" / "d";
    const struct {
        const char* what;
        fs::path path;
        int mkdirs;
    } rows[] = {
        {"all missing below the temporary folder", deep, 4},
        {"there", deep, 0},
        {"the last one missing", deep / "e", 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        g_mkdirs.store(0);
        g_count_mkdirs.store(true);
        const auto made = util::create_private_dir(row.path);
        // Counting stops before the checks, so that only calls made during create_private_dir are
        // included.
        g_count_mkdirs.store(false);
        ASSERT_TRUE(made.has_value()) << made.error();
        EXPECT_TRUE(fs::is_directory(row.path));
        EXPECT_EQ(g_mkdirs.load(), row.mkdirs);
        EXPECT_EQ(mode_of(row.path), 0700u);
    }
}

TEST_F(AtomicFile, ReadFileHonoursTheSizeCap) {
    const fs::path p = dir / "data.bin";
    put(p, std::string(100, 'x'));
    struct Case { std::uint64_t cap; bool ok; };
    // The cap is inclusive: 100 bytes pass with a cap of 100 and are refused with 99. A file over
    // the cap is an error, not a shortened read.
    const Case cases[] = {{100, true}, {1000, true}, {99, false}, {0, false}};
    for (const auto& c : cases) {
        auto r = util::read_file(p, c.cap);
        EXPECT_EQ(r.has_value(), c.ok) << c.cap;
        if (r) {
            EXPECT_EQ(r->size(), 100u);
        }
    }
    put(dir / "empty", "");
    // An empty file fits even a cap of 0, so 0 is an ordinary limit and does not mean unlimited,
    // as the last row above shows too.
    EXPECT_EQ(util::read_file(dir / "empty", 0).value(), "");

    auto missing = util::read_file(dir / "nope", 10);
    ASSERT_FALSE(missing.has_value());
    // The message has to contain the file's name, so that whoever reads it can tell which file was
    // missing.
    EXPECT_NE(missing.error().find("nope"), std::string::npos);
    EXPECT_FALSE(util::read_file(dir.path(), 10).has_value());
}

}  // namespace
