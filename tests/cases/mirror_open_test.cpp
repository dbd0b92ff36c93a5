// Opening the encrypted mirror file.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "cases/crypto/sodium.hpp"
#include "cases/mirror/open.hpp"
#include "cases/set_aside.hpp"
#include "test_support.hpp"

using namespace cases::mirror;
using cases::crypto::CaseDataKey;
using cases::crypto::DataKeyState;
using cases_test::TempDir;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Each call draws new random bytes, so two calls give two different keys. Tests that reopen a
// mirror must keep the key they started with.
CaseDataKey key_with(DataKeyState state) {
    CaseDataKey k;
    k.state = state;
    cases::crypto::random_bytes(k.key.data(), k.key.size());
    return k;
}

// Sorting by rowid lists objects in the order they were created, and the name filter leaves out
// SQLite's own internal objects.
Rows schema_of(MirrorConnection& c) {
    Rows out;
    auto st = Statement::prepare(c, "SELECT type, name, tbl_name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY rowid");
    EXPECT_TRUE(st.has_value());
    while (*st->step()) out.push_back({*st->text(0), *st->text(1), *st->text(2)});
    return out;
}

std::vector<std::string> names_in(const std::filesystem::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted to make lists comparable.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(MirrorOpen, FreshMirrorHasTheSchemaAndIsEncrypted) {
    TempDir dir;
    MirrorOpenGuard guard;
    CaseDataKey key = key_with(DataKeyState::Loaded);
    // Order matters here: the six tables come first, then the six indexes, as the schema creates
    // them.
    const Rows expected = {{"table", "vehicles", "vehicles"},
                           {"table", "problems", "problems"},
                           {"table", "diagnostics", "diagnostics"},
                           {"table", "case_details", "case_details"},
                           {"table", "cloud_marks", "cloud_marks"},
                           {"table", "restored_cases", "restored_cases"},
                           {"index", "idx_vehicles_plate", "vehicles"},
                           {"index", "idx_problems_vehicle", "problems"},
                           {"index", "idx_problems_client", "problems"},
                           {"index", "idx_diags_problem", "diagnostics"},
                           {"index", "idx_diags_client", "diagnostics"},
                           {"index", "idx_case_details_external", "case_details"}};
    {
        // The block closes the connection before the raw bytes are read. SQLite copies its log
        // into the main file when the last connection closes, so the search for the plate below
        // really covers the inserted row.
        auto c = open_mirror_in(dir.path(), key, guard);
        ASSERT_TRUE(c.has_value());
        EXPECT_EQ(schema_of(*c), expected);
        ASSERT_TRUE(c->exec("INSERT INTO vehicles (external_id, plate) VALUES ('v1', 'SECRET-PLATE')").has_value());
    }
    auto header = cases_test::read_bytes(dir / kMirrorFileName);
    ASSERT_GE(header.size(), 16u);
    // An unencrypted SQLite file starts with these 15 characters and a zero byte. The length 16 is
    // passed explicitly because the string would otherwise end before that zero.
    EXPECT_NE(std::string(header.begin(), header.begin() + 16), std::string("SQLite format 3\0", 16));
    std::string all(header.begin(), header.end());
    EXPECT_EQ(all.find("SECRET-PLATE"), std::string::npos);

    auto again = open_mirror_in(dir.path(), key, guard);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(schema_of(*again), expected);
    auto st = Statement::prepare(*again, "SELECT plate FROM vehicles");
    ASSERT_TRUE(*st->step());
    EXPECT_EQ(*st->text(0), "SECRET-PLATE");
}

// Cleanup covers the unversioned name, earlier versions and their -wal and -shm files, but must
// spare "cases-other.db", which is not a mirror.
TEST(MirrorOpen, OlderMirrorFilesAreRemovedOnEveryOpen) {
    TempDir dir;
    MirrorOpenGuard guard;
    for (auto name : {"cases-mirror.db", "cases-mirror-v3.db", "cases-mirror-v3.db-wal", "cases-mirror-v6.db-shm"})
        cases_test::write_bytes(dir / name, {1});
    cases_test::write_bytes(dir / "cases-other.db", {1});
    // Even with no data key, where the current mirror is left alone.
    cases_test::write_bytes(dir / kMirrorFileName, {9, 9});
    // The open fails for lack of a key, yet the old files are gone afterwards, so the cleanup
    // cannot depend on a successful open.
    EXPECT_FALSE(open_mirror_in(dir.path(), CaseDataKey{}, guard).has_value());
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"cases-mirror-v7.db", "cases-other.db"}));
    EXPECT_EQ(cases_test::read_bytes(dir / kMirrorFileName), (std::vector<uint8_t>{9, 9}));
    // Having no directory at all is reported as a failed open, even with a usable key.
    EXPECT_FALSE(open_mirror_in(std::nullopt, key_with(DataKeyState::Loaded), guard).has_value());
}

TEST(MirrorOpen, FileThatDoesNotOpenUnderTheKeyIsMovedAside) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
    };
    const Case cases[] = {
        {"written under another key",
         [](const std::filesystem::path& dir) {
             // The setup uses its own guard, so the open under test starts with one that has seen
             // nothing.
             MirrorOpenGuard other;
             auto c = open_mirror_in(dir, key_with(DataKeyState::Loaded), other);
             ASSERT_TRUE(c.has_value());
             ASSERT_TRUE(c->exec("INSERT INTO vehicles (external_id) VALUES ('old')").has_value());
         }},
        {"not a database",
         [](const std::filesystem::path& dir) {
             cases_test::write_bytes(dir / std::string(kMirrorFileName), std::vector<uint8_t>(4096, 'z'));
             // A stray -shm file beside the junk checks that leftovers of the old database do not
             // stop the new one from opening.
             cases_test::write_bytes(dir / (std::string(kMirrorFileName) + "-shm"), {1});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        c.make(dir.path());
        // Read before the open, because the open moves this file away.
        const auto old_bytes = cases_test::read_bytes(dir / kMirrorFileName);
        MirrorOpenGuard guard;
        auto conn = open_mirror_in(dir.path(), key_with(DataKeyState::Loaded), guard);
        ASSERT_TRUE(conn.has_value());
        auto st = Statement::prepare(*conn, "SELECT COUNT(*) FROM vehicles");
        ASSERT_TRUE(*st->step());
        EXPECT_EQ(*st->int64(0), 0);
        // The old file is kept beside the new mirror, byte for byte.
        std::optional<std::filesystem::path> aside;
        for (const auto& name : names_in(dir.path()))
            if (name.starts_with("cases-mirror-v7.db.unreadable-") && !name.ends_with("-wal")) aside = dir / name;
        ASSERT_TRUE(aside.has_value());
        EXPECT_EQ(cases_test::read_bytes(*aside), old_bytes);
    }
}

// Logs moved aside share the prefix, so names ending in -wal are left out and each entry stands
// for one database copy.
std::vector<std::string> set_aside_in(const std::filesystem::path& dir) {
    std::vector<std::string> out;
    for (const auto& name : names_in(dir))
        if (name.starts_with("cases-mirror-v7.db.unreadable-") && !name.ends_with("-wal")) out.push_back(name);
    return out;
}

// A Created key means an existing mirror was written under some earlier key, so the first open
// moves it aside. The key is still Created at the second open, and the shared guard is what keeps
// the new mirror, with its row "kept", from being moved as well.
TEST(MirrorOpen, NewKeyMovesTheOldMirrorAsideOncePerProcess) {
    TempDir dir;
    MirrorOpenGuard guard;
    CaseDataKey created = key_with(DataKeyState::Created);
    cases_test::write_bytes(dir / kMirrorFileName, std::vector<uint8_t>(4096, 'z'));
    {
        auto c = open_mirror_in(dir.path(), created, guard);
        ASSERT_TRUE(c.has_value());
        ASSERT_TRUE(c->exec("INSERT INTO vehicles (external_id) VALUES ('kept')").has_value());
    }
    // Kept for a restored key, not deleted.
    const auto aside = set_aside_in(dir.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(cases_test::read_bytes(dir / aside[0]), std::vector<uint8_t>(4096, 'z'));
    auto again = open_mirror_in(dir.path(), created, guard);
    ASSERT_TRUE(again.has_value());
    auto st = Statement::prepare(*again, "SELECT external_id FROM vehicles");
    ASSERT_TRUE(*st->step());
    EXPECT_EQ(*st->text(0), "kept");
    EXPECT_EQ(set_aside_in(dir.path()).size(), 1u);
}

// A mirror whose first pages open but whose table pages are gone (a truncated file) used to
// fail every query and leave the run on the in-memory mirror, start after start.
TEST(MirrorOpen, DamagedMirrorIsMovedAsideAndReplaced) {
    TempDir dir;
    CaseDataKey key = key_with(DataKeyState::Loaded);
    {
        MirrorOpenGuard first_run;
        auto c = open_mirror_in(dir.path(), key, first_run);
        ASSERT_TRUE(c.has_value());
        // Leaving WAL mode puts all rows in the main file. Otherwise a log could still hold the
        // pages that the truncation below is meant to destroy.
        ASSERT_TRUE(c->exec("PRAGMA journal_mode = DELETE").has_value());
        for (int i = 0; i < 400; ++i) {
            // 400 rows with 200-character plates take at least 80,000 bytes, enough to spread the
            // table well past the first pages.
            const std::string sql = "INSERT INTO vehicles (external_id, plate) VALUES ('v" + std::to_string(i) +
                                    "', '" + std::string(200, 'p') + "')";
            ASSERT_TRUE(c->exec(sql.c_str()).has_value());
        }
    }
    auto bytes = cases_test::read_bytes(dir / kMirrorFileName);
    ASSERT_GT(bytes.size(), 16384u);
    // Cuts the file to about half, rounded down to a multiple of 4096: 90,000 bytes would become
    // 45,000, then 10 blocks, or 40,960 bytes. The size check above guarantees that at least two
    // blocks remain, so the start of the file is intact.
    bytes.resize(bytes.size() / 2 / 4096 * 4096);
    cases_test::write_bytes(dir / kMirrorFileName, bytes);

    // A new guard stands for the next start of the program.
    MirrorOpenGuard guard;
    auto c = open_mirror_in(dir.path(), key, guard);
    ASSERT_TRUE(c.has_value());
    auto st = Statement::prepare(*c, "SELECT COUNT(*) FROM vehicles");
    ASSERT_TRUE(*st->step());
    EXPECT_EQ(*st->int64(0), 0);
    // The flag tells the caller that the mirror was replaced by an empty one, which the successful
    // open alone would not show.
    EXPECT_TRUE(guard.data_reset.load());
    const auto aside = set_aside_in(dir.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(cases_test::read_bytes(dir / aside[0]), bytes);
}

// SQLite opens a file it may not write read-only without complaint; every write would then fail.
TEST(MirrorOpen, ReadOnlyMirrorIsAnOpenFailure) {
    TempDir dir;
    CaseDataKey key = key_with(DataKeyState::Loaded);
    {
        MirrorOpenGuard guard;
        ASSERT_TRUE(open_mirror_in(dir.path(), key, guard).has_value());
    }
    const auto db = dir / kMirrorFileName;
    // Asks for read-only access outright, which needs no file permissions and so is also tested
    // when running as root.
    auto ro = open_mirror_connection("file:" + db.string() + "?mode=ro", key.key);
    ASSERT_FALSE(ro.has_value());
    EXPECT_EQ(ro.error().code, SQLITE_READONLY);

    // Root ignores permission bits, so the change below would not make the file read-only.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes read-only files";
    const auto before = names_in(dir.path());
    std::filesystem::permissions(db, std::filesystem::perms::owner_read);
    MirrorOpenGuard guard;
    auto r = open_mirror_in_checked(dir.path(), key, guard);
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().find("read-only"), std::string::npos) << r.error();
    EXPECT_EQ(names_in(dir.path()), before) << "nothing moved aside, no log left behind";
}

TEST(MirrorOpen, MirrorFilesArePrivate) {
    TempDir dir;
    MirrorOpenGuard guard;
    auto c = open_mirror_in(dir.path(), key_with(DataKeyState::Loaded), guard);
    ASSERT_TRUE(c.has_value());
    // The write brings the -wal and -shm files into being. The connection stays open during the
    // loop because closing the last one removes them.
    ASSERT_TRUE(c->exec("INSERT INTO vehicles (external_id) VALUES ('v')").has_value());
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const auto p = dir / (std::string(kMirrorFileName) + suffix);
        struct stat st {};
        ASSERT_EQ(::stat(p.c_str(), &st), 0) << p;
        // The mask drops the file type bits and leaves the permissions, which must be read and
        // write for the owner only.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << p;
    }
}

// Moves within one second get distinct names; only the newest three copies stay.
TEST(MirrorOpen, SetAsideCopiesAreUniqueAndPruned) {
    TempDir dir;
    const auto db = dir / kMirrorFileName;
    // Each round writes its own number as content, so the surviving copies can be identified by
    // their bytes without relying on their names. Of 0 to 4, the newest three are 2, 3 and 4.
    for (uint8_t i = 0; i < 5; ++i) {
        cases_test::write_bytes(db, {i});
        cases_test::write_bytes(dir / (std::string(kMirrorFileName) + "-wal"), {i});
        // The move takes the database and its log away together, leaving the original name free
        // for the next round.
        ASSERT_TRUE(move_db_files_aside(db).has_value());
    }
    const auto aside = set_aside_in(dir.path());
    ASSERT_EQ(aside.size(), cases::kSetAsideKept);
    std::vector<std::vector<uint8_t>> kept;
    for (const auto& name : aside) kept.push_back(cases_test::read_bytes(dir / name));
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::vector<uint8_t>>{{2}, {3}, {4}}));
    size_t wal = 0;
    for (const auto& name : names_in(dir.path())) wal += name.ends_with("-wal");
    EXPECT_EQ(wal, cases::kSetAsideKept) << "each kept copy keeps its log, the removed ones lose theirs";
}

TEST(MirrorOpen, InMemoryMirrorTakesTheSameStatements) {
    auto c = open_in_memory_mirror();
    ASSERT_TRUE(c.has_value()) << c.error();
    // Six tables and six indexes, as listed in full in the test of a fresh file.
    EXPECT_EQ(schema_of(*c).size(), 12u);
    // Without a column list SQLite wants one value per column, so this also fails if case_details
    // no longer has exactly four columns.
    EXPECT_TRUE(c->exec("INSERT INTO case_details VALUES ('c', NULL, '{}', 1)").has_value());
}

}  // namespace
