// Export and import of whole backup packages against a real mirror and media cache: the round
// trip, merge and replace, cancellation, and hostile packages that must leave the store as it
// was.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "cases/backup/export.hpp"
#include "cases/backup/import.hpp"
#include "cases/backup/package.hpp"
#include "cases/backup/staged_media.hpp"
#include "cases/crypto/seal_stream.hpp"
#include "cases/media/cache.hpp"
#include "cases/media/media_side_install.hpp"
#include "cases/media/outbox.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/mirror/case_rows.hpp"
#include "cases/mirror/edited_case.hpp"
#include "cases/mirror/sqlite_api.hpp"
#include "cases/mirror/status_origin.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/drain_gate.hpp"
#include "cases/sync/housekeeping.hpp"
#include "cases/sync/kick_all_drains.hpp"
#include "cases/sync/outbox_files.hpp"
#include "cases/sync/outbox_scan.hpp"
#include "cases/sync/restore_queue.hpp"
#include "cases/sync/wipe_mark.hpp"
#include "cases/sync/wipe_resume.hpp"
#include "cloud_fixture.hpp"
#include "settings/store.hpp"
#include "support/crash_child_env.hpp"
#include "support/test_child.hpp"
#include "util/repaint.hpp"
#include "util/unique_fd.hpp"
#include "util/uuid.hpp"

namespace {

namespace fs = std::filesystem;
namespace bk = cases::backup;
namespace mc = cases::media_cache;

using Kind = bk::BackupError::Kind;

std::vector<uint8_t> random_bytes(size_t n, uint32_t seed, std::initializer_list<uint8_t> head = {}) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(n);
    for (auto& b : out) b = static_cast<uint8_t>(rng());
    std::copy(head.begin(), head.end(), out.begin());
    return out;
}

std::vector<uint8_t> file_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every message a job sent, in order.
struct Messages {
    std::pair<bk::BackupSender, util::Receiver<bk::BackupMsg>> ends = util::make_channel<bk::BackupMsg>();
    std::vector<bk::BackupProgress> progress() {
        std::vector<bk::BackupProgress> out;
        while (true) {
            auto r = ends.second.try_recv();
            if (!r.has_value()) return out;
            if (auto* p = std::get_if<bk::BackupProgress>(&*r.value)) out.push_back(*p);
        }
    }
};

// What the store holds: every case and every cached media item with its bytes and type.
struct StoreView {
    std::vector<cases::CaseDetail> cases;
    std::map<std::string, std::pair<std::string, std::vector<uint8_t>>> media;
    friend bool operator==(const StoreView&, const StoreView&) = default;
};

// A backup process killed midway is this test program again, running one of the child tests
// BackupKillChild.* on the test's store: the user folders come with the inherited environment,
// the data key, the account on the fake cloud and the case storage mode with these variables.
constexpr const char* kKilledKeyVariable = "QRV_KILLED_BACKUP_KEY";
constexpr const char* kKilledStorageVariable = "QRV_KILLED_BACKUP_STORAGE";  // "cloud" or "local"
constexpr const char* kKilledPackageVariable = "QRV_KILLED_BACKUP_PACKAGE";

// In the child: the package to export to or import from, with the test's store installed;
// nothing when the program was not started as a killed backup process.
std::optional<fs::path> enter_killed_backup_process() {
    const char* key = std::getenv(kKilledKeyVariable);
    const char* storage = std::getenv(kKilledStorageVariable);
    const char* package = std::getenv(kKilledPackageVariable);
    const char* base = std::getenv(cases::api::kApiBaseVariable);
    const char* token = std::getenv(cases::api::kAccessTokenVariable);
    if (key == nullptr || storage == nullptr || package == nullptr || base == nullptr || token == nullptr) {
        return std::nullopt;
    }
    cases::CloudEnv env = test_support::keyed_cloud_env(test_support::key_from_hex(key));
    env.account = [base = std::string(base), token = std::string(token)] {
        return std::optional<cases::api::CloudAccount>(cases::api::CloudAccount{base, token});
    };
    env.sync_timeout = env.media_timeout = std::chrono::seconds(10);
    cases::set_cloud_env(std::move(env));
    cases::media::install_media_side();
    const auto mode = std::string_view(storage) == "cloud" ? settings::CaseStorageMode::CloudSync
                                                            : settings::CaseStorageMode::LocalOnly;
    settings::update([mode](settings::Settings& s) { s.case_storage_mode = mode; });
    return fs::path(package);
}

class Backup : public cases_test::CloudTest {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        mc::reset_index_for_tests();
        cases::media::install_media_side();
        settings::update([](settings::Settings& s) { s.case_storage_mode = settings::CaseStorageMode::LocalOnly; });
        dir_ = home_.path() / "packages";
        fs::create_directories(dir_);
    }
    void TearDown() override {
        mc::reset_index_for_tests();
        settings::update([](settings::Settings& s) { s.case_storage_mode.reset(); });
        CloudTest::TearDown();
    }

    // A case with `shots` screenshots (PNG), a JPEG background, and a clip when asked.
    cases::CaseDetail add_case(int i, int shots, bool clip, std::optional<std::string> plate) {
        cases::CaseDetail d;
        d.client_uuid = util::new_uuid_v4();
        d.status = "open";
        d.plate = std::move(plate);
        d.problem_client_uuid = util::new_uuid_v4();
        d.problem_label = "misfire " + std::to_string(i);
        d.created_at = fmt::format("2024-0{}-1{}T10:00:00Z", 1 + i % 9, i % 10);
        d.vehicle_km = 1000 * i;
        auto add = [&](std::string kind, std::string type, std::vector<uint8_t> bytes, std::optional<uint32_t> ms) {
            cases::CaseCaptureDetail cap;
            cap.client_uuid = util::new_uuid_v4();
            cap.kind = kind;
            cap.annotations = cases::JsonTree::from_value(*util::json::parse_strict(R"({"arrows":[{"x":1.5}]})"));
            const std::string media = util::new_uuid_v4();
            cap.media.push_back({media, kind, ms});
            EXPECT_TRUE(mc::insert({media, d.client_uuid, cap.client_uuid, kind, type, ms}, bytes));
            d.captures.push_back(std::move(cap));
        };
        for (int s = 0; s < shots; ++s) {
            add("screenshot", "image/png", random_bytes(2000 + s * 7, i * 100 + s, {0x89, 'P', 'N', 'G'}), std::nullopt);
        }
        add("background", "image/jpeg", random_bytes(1500, i * 100 + 50, {0xff, 0xd8, 0xff}), std::nullopt);
        if (clip) add("video_clip", "video/mp4", random_bytes(30000, i * 100 + 60), 4200);
        auto db = cases::cloud_env()->open_mirror();
        EXPECT_TRUE(db);
        EXPECT_TRUE(cases::mirror::upsert_case_detail(*db, d));
        EXPECT_TRUE(cases::mirror::upsert_case_rows(*db, d));
        return d;
    }

    // The cases as the program reads them out of the mirror: each record with the fields of its
    // vehicle's and problem's rows (a package carries the status of a case's problem, which the
    // record of a case saved here does not name).
    StoreView view() {
        StoreView v;
        auto db = cases::cloud_env()->open_mirror();
        namespace m = cases::mirror;
        (void)m::visit_edited_cases_on(*db, m::CaseDetailFilter::All,
                                       [&](m::EditedCase&& c) { v.cases.push_back(std::move(c.detail)); });
        std::sort(v.cases.begin(), v.cases.end(), [](auto& a, auto& b) { return a.client_uuid < b.client_uuid; });
        std::vector<std::pair<std::string, std::string>> ids;
        if (auto index = mc::lock_index()) {
            for (const auto& [id, e] : (*index)->entries) ids.emplace_back(id, e.content_type());
        }
        for (auto& [id, type] : ids) v.media[id] = {type, mc::read_media(id).value_or(cases::crypto::Bytes{})};
        return v;
    }

    void wipe() {
        auto db = cases::cloud_env()->open_mirror();
        ASSERT_TRUE(db->exec("DELETE FROM diagnostics; DELETE FROM problems; DELETE FROM vehicles; DELETE FROM case_details"));
        for (const auto& c : view().cases) mc::evict_case_media(c.client_uuid);
        std::vector<std::string> ids;
        if (auto index = mc::lock_index()) {
            for (const auto& [id, e] : (*index)->entries) ids.push_back(id);
            for (const auto& id : ids) (void)mc::remove_entry(**index, id);
        }
    }

    bk::BackupOutcome export_to(const fs::path& target, std::vector<bk::BackupProgress>* progress = nullptr) {
        Messages m;
        std::atomic<bool> cancel{false};
        auto r = bk::export_to_file(target, cancel, m.ends.first, bk::system_export_sources());
        if (progress) *progress = m.progress();
        return r;
    }

    bk::BackupOutcome import(const fs::path& p, bk::ImportMode mode, const bk::ImportLimits& limits = {}) {
        Messages m;
        std::atomic<bool> cancel{false};
        return bk::import_backup(p, mode, cancel, m.ends.first, limits);
    }

public:
    // Runs the child test BackupKillChild.`test` on this test's store with `package` and the
    // `extra` variables; how it ended. It ends by SIGKILL where it was killed as planned.
    util::Result<platform::ExitStatus> run_killed(const std::string& test, const fs::path& package,
                                                  test_support::ChildVariables extra = {}) {
        const bool cloud = settings::get().case_storage_mode == settings::CaseStorageMode::CloudSync;
        extra.emplace_back(kKilledKeyVariable, test_support::key_hex(key_));
        extra.emplace_back(kKilledStorageVariable, cloud ? "cloud" : "local");
        extra.emplace_back(kKilledPackageVariable, package.string());
        extra.emplace_back(cases::api::kApiBaseVariable, cloud_.base_url());
        extra.emplace_back(cases::api::kAccessTokenVariable, cases_test::kTestToken);
        test_support::TestChild child("BackupKillChild." + test, std::move(extra));
        return child.wait(test_support::kRunLimit);
    }

protected:
    fs::path dir_;
};

TEST_F(Backup, RoundTripRestoresEveryCaseAndMediaByteForByte) {
    for (int i = 0; i < 50; ++i) add_case(i, 2, i % 10 == 0, i % 7 == 0 ? std::nullopt : std::optional("abc-" + std::to_string(i % 20)));
    const StoreView before = view();
    ASSERT_EQ(before.cases.size(), 50u);
    ASSERT_EQ(before.media.size(), 50u * 3 + 5);

    const fs::path target = dir_ / "quorvalen-2026-03-01.zip";
    std::vector<bk::BackupProgress> progress;
    auto exported = export_to(target, &progress);
    ASSERT_TRUE(exported) << exported.error().text;
    EXPECT_EQ(*exported, (bk::BackupSummary{50, 155, 0, 0, 0, 0}));
    EXPECT_FALSE(fs::exists(dir_ / "quorvalen-2026-03-01.zip.part"));
    ASSERT_EQ(progress.size(), 156u);
    EXPECT_EQ(progress.front(), (bk::BackupProgress{50, 205}));
    EXPECT_EQ(progress.back(), (bk::BackupProgress{205, 205}));

    // Entries: the media in package order, then the document, last and deflated.
    int err = 0;
    zip_t* za = zip_open(target.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    ASSERT_NE(za, nullptr);
    ASSERT_EQ(zip_get_num_entries(za, 0), 156);
    zip_stat_t st;
    ASSERT_EQ(zip_stat_index(za, 155, 0, &st), 0);
    EXPECT_STREQ(st.name, "dados.json");
    EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
    ASSERT_EQ(zip_stat_index(za, 0, 0, &st), 0);
    EXPECT_EQ(st.comp_method, ZIP_CM_STORE);
    EXPECT_TRUE(std::string(st.name).starts_with("ABC0/001-2024-"));
    bool jpeg = false;
    for (zip_int64_t i = 0; i < 155; ++i) jpeg = jpeg || std::string(zip_get_name(za, i, 0)).ends_with(".jpg");
    EXPECT_TRUE(jpeg) << "a JPEG background keeps its type";
    zip_discard(za);
    if (std::system("command -v unzip >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(("unzip -tqq '" + target.string() + "' >/dev/null").c_str()), 0);
    }

    wipe();
    ASSERT_TRUE(view().cases.empty());
    ASSERT_TRUE(view().media.empty());
    auto imported = import(target, bk::ImportMode::Merge);
    ASSERT_TRUE(imported) << imported.error().text;
    EXPECT_EQ(*imported, (bk::BackupSummary{50, 155, 0, 0, 0, 0}));
    EXPECT_EQ(view(), before);

    // Again by merge: every case is already here and left as it is, with its media, which count
    // as present; no case counts as imported.
    auto again = import(target, bk::ImportMode::Merge);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, (bk::BackupSummary{0, 155, 0, 50, 0, 0}));
    EXPECT_EQ(view(), before);
}

TEST_F(Backup, MissingMediaAreCountedAndTakeNoNumber) {
    const auto d = add_case(1, 2, false, "xyz1");
    (void)mc::remove_entry(**mc::lock_index(), d.captures[0].media[0].client_uuid);
    // The second screenshot waits in the media outbox instead of the cache.
    const auto& m = d.captures[1].media[0];
    auto bytes = mc::read_media(m.client_uuid);
    ASSERT_TRUE(bytes);
    (void)mc::remove_entry(**mc::lock_index(), m.client_uuid);
    ASSERT_TRUE(cases::media_outbox::stage(*cases::media_outbox::dir(),
                                           {m.client_uuid, d.client_uuid, d.captures[1].client_uuid, "screenshot", "image/png", std::nullopt},
                                           *bytes));
    const fs::path target = dir_ / "p.zip";
    auto r = export_to(target);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (bk::BackupSummary{1, 2, 1, 0, 0, 0}));
    int err = 0;
    zip_t* za = zip_open(target.c_str(), ZIP_RDONLY, &err);
    ASSERT_NE(za, nullptr);
    EXPECT_STREQ(zip_get_name(za, 0, 0), "XYZ1/001-2024-02-11.png");
    EXPECT_STREQ(zip_get_name(za, 1, 0), "XYZ1/002-2024-02-11.jpg");
    zip_discard(za);
}

// The picture files of a diagnostic went away from the cache while the program ran (their meta
// files stay, and the index loaded before still lists them): they are not here, so an import by
// either mode stores the package's copies in their place, in one go, and counts only what it
// stored.
TEST_F(Backup, AnImportPutsBackPicturesWhoseFilesWentMissing) {
    const struct {
        bk::ImportMode mode;
        bk::BackupSummary summary;
    } modes[] = {
        {bk::ImportMode::Merge, {0, 6, 0, 2, 0, 0}},
        {bk::ImportMode::Replace, {2, 6, 0, 0, 0, 0}},
    };
    for (const auto& m : modes) {
        SCOPED_TRACE(m.mode == bk::ImportMode::Merge ? "merge" : "replace");
        wipe();
        add_case(1, 2, false, "kept1");
        const auto lost = add_case(2, 2, false, "lost2");
        const StoreView before = view();
        ASSERT_EQ(before.media.size(), 6u);
        const fs::path target = dir_ / "p.zip";
        ASSERT_TRUE(export_to(target));
        for (const auto& cap : lost.captures) {
            const auto path = mc::lookup_path(cap.media[0].client_uuid);
            ASSERT_TRUE(path);
            fs::remove(*path);
        }

        auto r = import(target, m.mode);
        ASSERT_TRUE(r) << r.error().text;
        EXPECT_EQ(*r, m.summary);
        EXPECT_EQ(view(), before);
    }
}

TEST_F(Backup, ExportCancelledOrFailedLeavesTheTargetAsItWas) {
    add_case(1, 3, false, "a1");
    const fs::path target = dir_ / "p.zip";
    { std::ofstream(target) << "old"; }
    Messages m;
    std::atomic<bool> cancel{true};
    auto r = bk::export_to_file(target, cancel, m.ends.first, bk::system_export_sources());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, Kind::Canceled);
    EXPECT_EQ(file_bytes(target), std::vector<uint8_t>({'o', 'l', 'd'}));
    EXPECT_FALSE(fs::exists(dir_ / "p.zip.part"));
    auto missing = export_to(dir_ / "no-such-folder" / "p.zip");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().text.starts_with("create: ")) << missing.error().text;
}

// The exporting process: dies as it opens the fifth media item, four being written.
TEST(BackupKillChild, Export) {
    const auto package = enter_killed_backup_process();
    if (!package) GTEST_SKIP() << "runs only as the killed process of a backup kill test";
    bk::ExportSources sources = bk::system_export_sources();
    sources.open_media = [open = sources.open_media, n = 0](const cases::MediaMeta& item) mutable {
        if (++n == 5) ::kill(::getpid(), SIGKILL);
        return open(item);
    };
    Messages m;
    std::atomic<bool> cancel{false};
    (void)bk::export_to_file(*package, cancel, m.ends.first, sources);
    _exit(4);  // finished before the kill: the test would prove nothing
}

// A process killed while it writes a package leaves nothing in the folder.
TEST_F(Backup, AnExportKilledMidwayLeavesNoFileInTheFolder) {
    for (int i = 0; i < 3; ++i) add_case(i, 3, false, "p" + std::to_string(i));
    const auto ended = run_killed("Export", dir_ / "p.zip");
    ASSERT_TRUE(ended) << ended.error();
    ASSERT_EQ(ended->signal, SIGKILL) << "exit code " << ended->code;
    EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(Backup, ReplaceSwapsTheStoreOnlyWhenTheImportCompletes) {
    const auto kept = add_case(1, 1, false, "pkg1");
    const fs::path target = dir_ / "p.zip";
    ASSERT_TRUE(export_to(target));
    wipe();
    const auto local = add_case(2, 2, true, "local2");
    const StoreView before = view();

    // Cancelled: the old store is whole.
    {
        Messages m;
        std::atomic<bool> cancel{true};
        auto r = bk::import_backup(target, bk::ImportMode::Replace, cancel, m.ends.first);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, Kind::Canceled);
        EXPECT_EQ(view(), before);
    }
    // Completed: only the package's case and media remain.
    auto r = import(target, bk::ImportMode::Replace);
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(*r, (bk::BackupSummary{1, 2, 0, 0, 0, 0}));
    const StoreView after = view();
    ASSERT_EQ(after.cases.size(), 1u);
    EXPECT_EQ(after.cases[0].client_uuid, kept.client_uuid);
    EXPECT_EQ(after.media.size(), 2u);
    for (const auto& c : local.captures) EXPECT_FALSE(after.media.contains(c.media[0].client_uuid));
}

// What the commit of a transaction that wrote case rows meets: nothing, a refusal (the COMMIT
// fails and the transaction is rolled back), or the end of the process, as a kill at that moment.
enum class AtCaseCommit { Commit, Refuse, Die };
std::atomic<AtCaseCommit> g_at_case_commit{AtCaseCommit::Commit};
std::atomic<bool> g_case_rows_written{false};

// Every mirror connection opened from now on notes the case rows it writes and meets its next
// commit as g_at_case_commit says.
void watch_case_commits() {
    cases::CloudEnv env = *cases::cloud_env();
    env.open_mirror = [open = env.open_mirror] {
        auto c = open();
        if (!c) return c;
        sqlite3_update_hook(
            c->handle(),
            [](void*, int op, const char*, const char* table, sqlite3_int64) {
                if (op == SQLITE_INSERT && std::string_view(table) == "case_details") g_case_rows_written = true;
            },
            nullptr);
        sqlite3_commit_hook(
            c->handle(),
            [](void*) -> int {
                if (!g_case_rows_written.exchange(false)) return 0;
                if (g_at_case_commit == AtCaseCommit::Die) ::kill(::getpid(), SIGKILL);
                return g_at_case_commit == AtCaseCommit::Refuse ? 1 : 0;
            },
            nullptr);
        return c;
    };
    cases::set_cloud_env(std::move(env));
}

// A cloud wipe left unfinished began on the cases here: a replace that goes through takes its
// mark away, so no later start runs it over the new cases; an import that leaves those cases
// here, a replace whose commit fails among them, leaves the mark.
TEST_F(Backup, OnlyACompletedReplaceDropsTheMarkOfAnUnfinishedCloudWipe) {
    add_case(1, 1, false, "pkg1");
    const fs::path target = dir_ / "p.zip";
    ASSERT_TRUE(export_to(target));
    add_case(2, 1, false, "local2");
    watch_case_commits();
    struct Row {
        const char* what;
        bk::ImportMode mode;
        bool cancel;
        AtCaseCommit commit;
        bool mark_kept;
    };
    const Row rows[] = {
        {"replace cancelled", bk::ImportMode::Replace, true, AtCaseCommit::Commit, true},
        {"merge", bk::ImportMode::Merge, false, AtCaseCommit::Commit, true},
        {"replace whose commit fails", bk::ImportMode::Replace, false, AtCaseCommit::Refuse, true},
        {"replace", bk::ImportMode::Replace, false, AtCaseCommit::Commit, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(cases::sync::mark_wipe_started());
        const StoreView before = view();
        Messages m;
        std::atomic<bool> cancel{r.cancel};
        g_at_case_commit = r.commit;
        const auto outcome = bk::import_backup(target, r.mode, cancel, m.ends.first);
        g_at_case_commit = AtCaseCommit::Commit;
        EXPECT_EQ(outcome.has_value(), !r.cancel && r.commit == AtCaseCommit::Commit);
        if (r.mark_kept) {
            EXPECT_EQ(view(), before);
        }
        // What the next start under local-only storage does with it.
        EXPECT_EQ(cases::sync::wipe_to_resume({}), r.mark_kept);
    }
}

// The importing process (replace): killed as it commits the new cases, after everything else.
TEST(BackupKillChild, ReplaceAtItsCommit) {
    const auto package = enter_killed_backup_process();
    if (!package) GTEST_SKIP() << "runs only as the killed process of a backup kill test";
    watch_case_commits();
    g_at_case_commit = AtCaseCommit::Die;
    auto [tx, rx] = util::make_channel<bk::BackupMsg>();
    std::atomic<bool> cancel{false};
    (void)bk::import_backup(*package, bk::ImportMode::Replace, cancel, tx);
    _exit(4);  // finished before the kill: the test would prove nothing
}

// A replace killed as it commits leaves the cases here as they were, and with them the mark of
// the cloud wipe that began on them: the next start runs that wipe again.
TEST_F(Backup, AReplaceKilledAsItCommitsLeavesTheMarkOfAnUnfinishedCloudWipe) {
    add_case(1, 1, false, "pkg1");
    const fs::path target = dir_ / "p.zip";
    ASSERT_TRUE(export_to(target));
    add_case(2, 1, false, "local2");
    const StoreView before = view();
    ASSERT_TRUE(cases::sync::mark_wipe_started());
    const auto ended = run_killed("ReplaceAtItsCommit", target);
    ASSERT_TRUE(ended) << ended.error();
    ASSERT_EQ(ended->signal, SIGKILL) << "exit code " << ended->code;
    mc::reset_index_for_tests();
    EXPECT_EQ(view(), before);
    EXPECT_TRUE(cases::sync::wipe_to_resume({})) << "the wipe the user asked for would never finish";
}

TEST_F(Backup, ReplaceIsRefusedWhileChangesWaitForTheCloud) {
    const auto d = add_case(1, 1, false, "p1");
    const fs::path target = dir_ / "p.zip";
    ASSERT_TRUE(export_to(target));
    ASSERT_TRUE(cases::media_outbox::stage(*cases::media_outbox::dir(),
                                           {util::new_uuid_v4(), d.client_uuid, util::new_uuid_v4(), "screenshot", "image/png", std::nullopt},
                                           random_bytes(10, 1)));
    const StoreView before = view();
    auto r = import(target, bk::ImportMode::Replace);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, Kind::ReplacePendingSync);
    EXPECT_EQ(view(), before);
}

TEST_F(Backup, ACaseIsWrittenWholeOrNotAtAll) {
    const auto a = add_case(1, 1, false, "p1");
    const auto b = add_case(2, 1, false, "p2");
    const fs::path target = dir_ / "p.zip";
    ASSERT_TRUE(export_to(target));
    wipe();
    // The diagnostic row of case b cannot be written: its detail row must not stay either.
    auto db = cases::cloud_env()->open_mirror();
    ASSERT_TRUE(db->exec(fmt::format("CREATE TRIGGER refuse_b BEFORE INSERT ON diagnostics WHEN NEW.client_uuid = '{}'"
                                     " BEGIN SELECT RAISE(ABORT, 'refused'); END",
                                     b.client_uuid)
                             .c_str()));
    auto r = import(target, bk::ImportMode::Merge);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->cases, 1u);
    EXPECT_EQ(r->cases_failed, 1u);
    const auto cases_now = view().cases;
    ASSERT_EQ(cases_now.size(), 1u);
    EXPECT_EQ(cases_now[0].client_uuid, a.client_uuid);
}

TEST_F(Backup, MediaWithACloudCopyAreNeverOverwritten) {
    const auto d = add_case(1, 1, false, "p1");
    const fs::path target = dir_ / "p.zip";
    ASSERT_TRUE(export_to(target));
    wipe();
    // The same media id is in the cache as a downloaded item (not local-only) of another case.
    const std::string id = d.captures[0].media[0].client_uuid;
    const auto cloud = random_bytes(64, 9, {0x89, 'P', 'N', 'G'});
    ASSERT_TRUE(mc::store_download(id, std::string("other-case"), "srv-1", "screenshot", std::nullopt, cloud));
    auto r = import(target, bk::ImportMode::Merge);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->media_problems, 1u);
    EXPECT_EQ(*mc::read_media(id), cloud);
    EXPECT_FALSE(mc::is_local_only(id));
}

// A package built by hand, entry by entry.
void write_zip(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& entries,
               bool deflate = false) {
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(za, nullptr);
    for (const auto& [name, body] : entries) {
        auto* copy = static_cast<char*>(std::malloc(std::max<size_t>(body.size(), 1)));
        std::memcpy(copy, body.data(), body.size());
        zip_source_t* src = zip_source_buffer(za, copy, body.size(), 1);
        const zip_int64_t idx = zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_RAW);
        ASSERT_GE(idx, 0) << name;
        zip_set_file_compression(za, idx, deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    }
    ASSERT_EQ(zip_close(za), 0);
}

// Rewrites the declared uncompressed size of every entry (local and central headers).
void lie_about_sizes(const fs::path& path, uint32_t size) {
    auto b = file_bytes(path);
    for (size_t i = 0; i + 4 <= b.size(); ++i) {
        const uint32_t sig = b[i] | b[i + 1] << 8 | b[i + 2] << 16 | static_cast<uint32_t>(b[i + 3]) << 24;
        const size_t at = sig == 0x04034b50 ? i + 22 : sig == 0x02014b50 ? i + 24 : 0;
        if (at == 0 || at + 4 > b.size()) continue;
        for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(size >> (8 * k));
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(b.data()), b.size());
}

TEST_F(Backup, HostilePackagesAreRefusedAndLeaveTheStoreAsItWas) {
    const auto d = add_case(1, 1, false, "p1");
    const fs::path good = dir_ / "good.zip";
    ASSERT_TRUE(export_to(good));
    std::string doc;
    {
        int err = 0;
        zip_t* za = zip_open(good.c_str(), ZIP_RDONLY, &err);
        zip_file_t* f = zip_fopen(za, "dados.json", 0);
        char buf[65536];
        for (zip_int64_t n; (n = zip_fread(f, buf, sizeof buf)) > 0;) doc.append(buf, n);
        zip_fclose(f);
        zip_discard(za);
    }
    auto pkg = bk::read_package(doc);
    ASSERT_TRUE(pkg);
    const std::string file = pkg->media[0].file;
    wipe();
    add_case(2, 1, false, "here");
    const StoreView before = view();

    const bk::ImportLimits small{1 << 20, 1 << 20, 1 << 20};
    const std::string zeros(8 << 20, '\0');
    const struct {
        const char* what;
        std::function<void(const fs::path&)> make;
        Kind kind;
    } cases[] = {
        {"huge dados.json", [&](const fs::path& p) { write_zip(p, {{"dados.json", doc + std::string(2 << 20, ' ')}}, true); },
         Kind::NotAPackage},
        {"bomb declaring its size", [&](const fs::path& p) { write_zip(p, {{file, zeros}, {"dados.json", doc}}, true); },
         Kind::NotAPackage},
        {"bomb lying about its size", [&](const fs::path& p) {
             write_zip(p, {{"dados.json", doc + std::string(4 << 20, ' ')}}, true);
             lie_about_sizes(p, static_cast<uint32_t>(doc.size()));
         }, Kind::NotAPackage},
        {"truncated archive", [&](const fs::path& p) {
             auto b = file_bytes(good);
             b.resize(b.size() / 2);
             std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
         }, Kind::NotAPackage},
        {"not a zip", [&](const fs::path& p) { std::ofstream(p) << doc; }, Kind::NotAPackage},
        {"document in a folder", [&](const fs::path& p) { write_zip(p, {{"x/dados.json", doc}}); }, Kind::NotAPackage},
        {"newer version", [&](const fs::path& p) {
             std::string v2 = doc;
             v2.replace(v2.find("\"version\": 1"), 12, "\"version\": 2");
             write_zip(p, {{"dados.json", v2}});
         }, Kind::TooNew},
    };
    for (const auto& c : cases) {
        const fs::path p = dir_ / "hostile.zip";
        c.make(p);
        for (auto mode : {bk::ImportMode::Merge, bk::ImportMode::Replace}) {
            auto r = import(p, mode, small);
            ASSERT_FALSE(r) << c.what;
            EXPECT_EQ(r.error().kind, c.kind) << c.what;
            EXPECT_EQ(view(), before) << c.what;
        }
    }
    // The same document with its media intact imports.
    const fs::path ok = dir_ / "ok.zip";
    write_zip(ok, {{file, "picture"}, {"dados.json", doc}});
    auto r = import(ok, bk::ImportMode::Merge, small);
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(r->cases, 1u);
    EXPECT_EQ(r->media, 1u);
    EXPECT_EQ(*mc::read_media(d.captures[0].media[0].client_uuid), std::vector<uint8_t>({'p', 'i', 'c', 't', 'u', 'r', 'e'}));
}

TEST_F(Backup, AMediaEntryThatFailsItsChecksumIsCountedAndTheRestGoesOn) {
    const auto d = add_case(1, 2, false, "p1");
    const fs::path target = dir_ / "p.zip";
    ASSERT_TRUE(export_to(target));
    wipe();
    // Flip one byte inside the first stored media entry.
    auto b = file_bytes(target);
    b[30 + 30] ^= 0xff;
    std::ofstream(target, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(b.data()), b.size());
    auto r = import(target, bk::ImportMode::Merge);
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(r->cases, 1u);
    EXPECT_EQ(r->media, 2u);
    EXPECT_EQ(r->media_problems, 1u);
}

}  // namespace

namespace {

// The importing process: dies once half of the package is read.
TEST(BackupKillChild, ImportHalfway) {
    const auto package = enter_killed_backup_process();
    if (!package) GTEST_SKIP() << "runs only as the killed process of a backup kill test";
    const auto mode = std::getenv("QRV_KILLED_BACKUP_REPLACE") != nullptr ? bk::ImportMode::Replace : bk::ImportMode::Merge;
    auto [tx, rx] = util::make_channel<bk::BackupMsg>();
    std::thread killer([rx = std::move(rx)]() mutable {
        while (true) {
            auto r = rx.recv_for(std::chrono::seconds(5));
            if (!r.has_value()) _exit(3);
            if (auto* p = std::get_if<bk::BackupProgress>(&*r.value); p && p->total > 0 && p->done >= p->total / 2) {
                ::kill(::getpid(), SIGKILL);
            }
        }
    });
    std::atomic<bool> cancel{false};
    (void)bk::import_backup(*package, mode, cancel, tx);
    _exit(4);  // finished before the kill: the test would prove nothing
}

// An import killed midway (SIGKILL while it reads the media) leaves the store as it was.
TEST_F(Backup, AnImportKilledMidwayLeavesTheStoreAsItWas) {
    for (int i = 0; i < 6; ++i) add_case(i, 3, false, "p" + std::to_string(i));
    const fs::path target = dir_ / "p.zip";
    ASSERT_TRUE(export_to(target));
    wipe();
    add_case(9, 1, false, "mine");
    const StoreView before = view();
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replace" : "merge");
        test_support::ChildVariables mode;
        if (replace) mode.emplace_back("QRV_KILLED_BACKUP_REPLACE", "1");
        const auto ended = run_killed("ImportHalfway", target, mode);
        ASSERT_TRUE(ended) << ended.error();
        ASSERT_EQ(ended->signal, SIGKILL) << "exit code " << ended->code;
        mc::reset_index_for_tests();
        EXPECT_EQ(view(), before);
    }
}

}  // namespace

namespace {

// A case of a hand-made package: one screenshot capture per media id.
cases::CaseDetail package_case(std::string id, std::vector<std::string> media) {
    cases::CaseDetail d;
    d.client_uuid = std::move(id);
    d.status = "saved";
    d.plate = "ABC1234";
    for (std::string& m : media) {
        cases::CaseCaptureDetail cap;
        cap.client_uuid = "cap-" + m;
        cap.kind = "screenshot";
        cap.media.push_back({std::move(m), "screenshot", std::nullopt});
        d.captures.push_back(std::move(cap));
    }
    return d;
}

// The package of `cases` with one entry per media item (its bytes: its id), plus `extra` entries.
void write_package_zip(const fs::path& path, const std::vector<cases::CaseDetail>& cases,
                       std::vector<std::pair<std::string, std::string>> extra = {}) {
    bk::Package p;
    p.cases = cases;
    int n = 0;
    for (const auto& c : cases) {
        for (const auto& cap : c.captures) {
            for (const auto& m : cap.media) {
                const std::string file = fmt::format("F/{:03}.png", ++n);
                p.media.push_back({m.client_uuid, c.client_uuid, cap.client_uuid, "screenshot", "image/png", std::nullopt, file});
                extra.emplace_back(file, m.client_uuid);
            }
        }
    }
    extra.emplace_back("dados.json", bk::write_package(p));
    write_zip(path, extra);
}

std::vector<uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

TEST_F(Backup, IdsAreAnyTextAndOnlyIdsThatCouldNeverSyncAreLeftOut) {
    const auto here = add_case(1, 1, false, "here1");
    const std::string nul("a\0b", 3);
    auto bad_capture = package_case("bad-capture", {"m-bad"});
    bad_capture.captures[0].client_uuid.clear();
    const std::vector<cases::CaseDetail> listed = {
        package_case("srv-123", {"m-1"}),                 // a server-made id
        package_case("X", {"m-x"}),                       // X and X. are two cases
        package_case("X.", {"m-xdot"}),
        package_case("srv-123", {"m-1"}),                 // listed twice: one case
        package_case(here.client_uuid, {"m-here-new"}),   // already here: left as it is, its media stored
        package_case("", {"m-empty"}),                    // ids that could never sync
        package_case(nul, {"m-nul"}),
        package_case(std::string(300, 'z'), {"m-long"}),
        bad_capture,                                      // a capture id that is empty
    };
    const fs::path p = dir_ / "ids.zip";
    // Entries that no media record names are never read, whatever their names.
    write_package_zip(p, listed, {{"../x", "stray"}, {"/etc/x", "stray"}, {"F/../../y", "stray"}});
    const StoreView before = view();

    auto r = import(p, bk::ImportMode::Merge);
    ASSERT_TRUE(r) << r.error().text;
    // m-1 twice (one item), m-x, m-xdot and m-here-new stored; the media of the four cases left
    // out fail with them.
    bk::BackupSummary expected{3, 5, 4, 1, 0, 0};
    expected.ids_refused = 4;
    EXPECT_EQ(*r, expected);

    const StoreView after = view();
    std::set<std::string> ids;
    for (const auto& c : after.cases) ids.insert(c.client_uuid);
    EXPECT_EQ(ids, (std::set<std::string>{"X", "X.", "srv-123", here.client_uuid}));
    for (const char* m : {"m-1", "m-x", "m-xdot", "m-here-new"}) EXPECT_EQ(mc::read_media(m), bytes_of(m)) << m;
    for (const char* m : {"m-empty", "m-long", "m-bad"}) EXPECT_FALSE(mc::is_cached(m)) << m;
    EXPECT_FALSE(mc::is_cached("m-nul"));
    // The case that was here keeps exactly what it had.
    const auto kept = std::ranges::find(after.cases, here.client_uuid, &cases::CaseDetail::client_uuid);
    ASSERT_NE(kept, after.cases.end());
    EXPECT_EQ(*kept, *std::ranges::find(before.cases, here.client_uuid, &cases::CaseDetail::client_uuid));
    EXPECT_EQ(after.media.size(), before.media.size() + 4);
}

// Our own exports of cloud cases carry server-made ids: restored in cloud storage, each such case
// is queued and delivered once with its own media, and the next drains send nothing again. Ids
// that differ only in characters a file name could not hold ("X" and "X.", media "M" and "M.")
// stay two cases with two media items.
TEST_F(Backup, CasesWithIdsThatAreNoUuidsAreQueuedAndDeliveredOnce) {
    settings::update([](settings::Settings& s) { s.case_storage_mode = settings::CaseStorageMode::CloudSync; });
    const std::vector<std::pair<std::string, std::string>> case_media = {
        {"srv-123", "m-srv"}, {"case 7", "m-case 7"}, {"Ab_9", "m-Ab_9"}, {"X", "M"}, {"X.", "M."}};
    std::vector<cases::CaseDetail> listed;
    for (const auto& [id, media] : case_media) listed.push_back(package_case(id, {media}));
    const fs::path p = dir_ / "server-ids.zip";
    write_package_zip(p, listed);

    auto r = import(p, bk::ImportMode::Merge);
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(r->cases, case_media.size());
    EXPECT_EQ(r->queued_upload, case_media.size());
    bk::send_restored_cases();
    cases::sync::kick_all_drains();
    cases::sync::kick_all_drains();
    ASSERT_EQ(cloud_.case_count(), case_media.size());
    const auto delivered = cloud_.cases();
    const auto media = cloud_.media();
    for (const auto& [id, media_id] : case_media) {
        SCOPED_TRACE(id);
        EXPECT_EQ(delivered.at(id).posts, 1);
        EXPECT_EQ(delivered.at(id).body.find("\"cap-" + media_id + "\"") != std::string::npos, true);
        EXPECT_EQ(cases::sync::delivered_external_id(id), delivered.at(id).external_id);
        ASSERT_TRUE(media.contains(media_id));
        EXPECT_TRUE(media.at(media_id).confirmed);
        EXPECT_EQ(media.at(media_id).case_external_id, delivered.at(id).external_id);
        EXPECT_EQ(cloud_.media_bytes(media_id), media_id);
    }
}

TEST_F(Backup, ExportNeverWritesThroughAFileAlreadyAtTheStagingName) {
    add_case(1, 1, false, "p1");
    const fs::path target = dir_ / "p.zip";
    // Someone planted a world-readable file at the staging name, linked to a copy they can read.
    const fs::path spy = dir_ / "spy";
    { std::ofstream(spy) << "planted"; }
    fs::permissions(spy, fs::perms::all);
    fs::create_hard_link(spy, dir_ / "p.zip.part");

    auto r = export_to(target);
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(file_bytes(spy), bytes_of("planted"));
    struct stat st{};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_nlink, 1u) << "the package is a file of its own";
    EXPECT_FALSE(fs::exists(dir_ / "p.zip.part"));
}

// Another user of a shared folder moves the finished package away from its staging name and
// puts a file of theirs there: the export fails and the target is as it was.
TEST_F(Backup, AnExportWhosePackageWasSwappedFailsAndLeavesTheTarget) {
    add_case(1, 2, false, "p1");
    const fs::path target = dir_ / "p.zip";
    { std::ofstream(target) << "old"; }
    bk::ExportSources sources = bk::system_export_sources();
    sources.staged = [&](const fs::path& staging) {
        fs::rename(staging, dir_ / "taken");
        std::ofstream(staging) << "theirs";
    };
    Messages m;
    std::atomic<bool> cancel{false};
    auto r = bk::export_to_file(target, cancel, m.ends.first, sources);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, Kind::Failed);
    EXPECT_TRUE(r.error().text.starts_with("rename: ")) << r.error().text;
    EXPECT_EQ(file_bytes(target), bytes_of("old"));
}

// A vehicle edited, or a problem renamed or resolved, after its case was saved changes only its
// row; a backup taken then brings the edit back, locally and in what goes to the cloud.
TEST_F(Backup, ABackupCarriesTheVehicleAndTheProblemAsTheyAreNow) {
    cases::CaseDetail d = add_case(1, 1, false, "ABC-1234");
    {
        auto db = cases::cloud_env()->open_mirror();
        d.vehicle_make = "Fiat";
        d.vehicle_model = "Uno";
        d.owner_name = "Rui";
        ASSERT_TRUE(cases::mirror::upsert_case_detail(*db, d));
        ASSERT_TRUE(db->exec("UPDATE vehicles SET vehicle_make = 'Fiat', vehicle_model = 'Uno', owner_name = 'Rui'"));
        ASSERT_TRUE(db->exec("UPDATE vehicles SET plate = 'XYZ-9876', plate_norm = 'XYZ9876', vehicle_model = 'Uno Way',"
                             " owner_name = NULL"));
        ASSERT_TRUE(db->exec("UPDATE problems SET label = 'squeal', status = 'resolved', resolution_notes = 'belt'"));
    }
    const fs::path target = dir_ / "p.zip";
    ASSERT_TRUE(export_to(target));
    wipe();
    settings::update([](settings::Settings& s) { s.case_storage_mode = settings::CaseStorageMode::CloudSync; });
    auto r = import(target, bk::ImportMode::Replace);
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(r->queued_upload, 1u);

    const auto restored = view().cases;
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_EQ(restored[0].plate, "XYZ-9876");
    EXPECT_EQ(restored[0].vehicle_make, "Fiat");
    EXPECT_EQ(restored[0].vehicle_model, "Uno Way");
    EXPECT_EQ(restored[0].owner_name, std::nullopt);
    EXPECT_EQ(restored[0].problem_label, "squeal");
    EXPECT_EQ(restored[0].problem_status, "resolved");
    {
        auto db = cases::cloud_env()->open_mirror();
        auto st = cases::mirror::Statement::prepare(*db, "SELECT plate, vehicle_model FROM vehicles");
        ASSERT_TRUE(st);
        ASSERT_TRUE(st->step().value_or(false));
        EXPECT_EQ(st->text(0).value_or(""), "XYZ-9876");
        EXPECT_EQ(st->text(1).value_or(""), "Uno Way");
        // The package has no place for the resolution's notes.
        st = cases::mirror::Statement::prepare(*db, "SELECT label, status, resolution_notes IS NULL FROM problems");
        ASSERT_TRUE(st);
        ASSERT_TRUE(st->step().value_or(false));
        EXPECT_EQ(st->text(0).value_or(""), "squeal");
        EXPECT_EQ(st->text(1).value_or(""), "resolved");
        EXPECT_EQ(st->int64(2).value_or(0), 1);
    }
    bk::send_restored_cases();
    cases::sync::kick_all_drains();
    const auto delivered = cloud_.cases();
    ASSERT_TRUE(delivered.contains(d.client_uuid));
    const std::string& body = delivered.at(d.client_uuid).body;
    EXPECT_NE(body.find("\"Uno Way\""), std::string::npos) << body;
    EXPECT_NE(body.find("\"XYZ-9876\""), std::string::npos) << body;
    EXPECT_NE(body.find("\"squeal\""), std::string::npos) << body;
    EXPECT_EQ(body.find("Rui"), std::string::npos) << body;
}

// A package case whose problem is new here files it with the status the package gives it; one
// whose problem is already here leaves that problem's status alone.
TEST_F(Backup, AnImportFilesTheStatusOfOnlyTheProblemsItCreates) {
    const cases::CaseDetail gone = add_case(1, 0, false, "ABC-1234");
    const cases::CaseDetail kept = add_case(2, 0, false, "ABC-1234");
    {
        auto db = cases::cloud_env()->open_mirror();
        ASSERT_TRUE(db->exec("UPDATE problems SET status = 'resolved'"));
    }
    const fs::path target = dir_ / "p.zip";
    ASSERT_TRUE(export_to(target));
    {
        auto db = cases::cloud_env()->open_mirror();
        ASSERT_TRUE(cases::mirror::run_statement(*db, "DELETE FROM case_details WHERE case_client_uuid = ?1",
                                                 gone.client_uuid));
        ASSERT_TRUE(cases::mirror::run_statement(*db, "DELETE FROM problems WHERE client_uuid = ?1",
                                                 *gone.problem_client_uuid));
        ASSERT_TRUE(cases::mirror::run_statement(*db, "DELETE FROM case_details WHERE case_client_uuid = ?1",
                                                 kept.client_uuid));
        ASSERT_TRUE(cases::mirror::run_statement(*db, "UPDATE problems SET status = 'open' WHERE client_uuid = ?1",
                                                 *kept.problem_client_uuid));
    }
    auto r = import(target, bk::ImportMode::Merge);
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(r->cases, 2u);
    auto db = cases::cloud_env()->open_mirror();
    auto st = cases::mirror::Statement::prepare(*db, "SELECT status FROM problems WHERE client_uuid = ?1");
    ASSERT_TRUE(st);
    for (const auto& [problem, status] : {std::pair{*gone.problem_client_uuid, "resolved"},
                                          std::pair{*kept.problem_client_uuid, "open"}}) {
        st->reset();
        st->bind(1, problem);
        ASSERT_TRUE(st->step().value_or(false));
        EXPECT_EQ(st->text(0).value_or(""), status);
    }
}

TEST_F(Backup, ExportSaysHowManyMirrorRowsItCouldNotRead) {
    add_case(1, 1, false, "p1");
    const auto broken = add_case(2, 1, false, "p2");
    {
        auto db = cases::cloud_env()->open_mirror();
        ASSERT_TRUE(cases::mirror::run_statement(*db, "UPDATE case_details SET detail_json = 'not json' WHERE case_client_uuid = ?1",
                                                 broken.client_uuid));
    }
    auto r = export_to(dir_ / "p.zip");
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(*r, (bk::BackupSummary{1, 2, 0, 0, 1, 0}));
}

TEST_F(Backup, ReplaceAsksForPendingSyncAgainRightBeforeTheWipe) {
    const auto d = add_case(1, 2, false, "p1");
    const fs::path target = dir_ / "p.zip";
    ASSERT_TRUE(export_to(target));
    const StoreView before = view();

    // The test holds the mirror's write lock, so the import waits at its transaction after
    // reading every media item (they come before the case); a change queued for the cloud
    // meanwhile must stop the wipe.
    auto blocker = cases::cloud_env()->open_mirror();
    ASSERT_TRUE(blocker->exec("BEGIN IMMEDIATE"));
    Messages m;
    std::atomic<bool> cancel{false};
    std::optional<bk::BackupOutcome> r;
    std::thread worker([&] { r = bk::import_backup(target, bk::ImportMode::Replace, cancel, m.ends.first); });
    for (bool media_read = false; !media_read;) {
        auto msg = m.ends.second.recv_for(std::chrono::seconds(5));
        ASSERT_TRUE(msg.has_value());
        const auto* p = std::get_if<bk::BackupProgress>(&*msg.value);
        media_read = p != nullptr && p->total > 0 && p->done == p->total - 1;
    }
    ASSERT_TRUE(cases::media_outbox::stage(*cases::media_outbox::dir(),
                                           {util::new_uuid_v4(), d.client_uuid, util::new_uuid_v4(), "screenshot", "image/png", std::nullopt},
                                           random_bytes(10, 1)));
    ASSERT_TRUE(blocker->exec("ROLLBACK"));
    worker.join();
    ASSERT_TRUE(r.has_value());
    ASSERT_FALSE(*r);
    EXPECT_EQ(r->error().kind, Kind::ReplacePendingSync);
    EXPECT_EQ(view(), before);
}

// The importing process (merge): killed once the import's cases are committed, before any
// staged media file is moved into the cache. QRV_KILLED_BACKUP_CASES: the package's cases, all of
// which the mirror holds after the commit (and only they).
//
// The import's messages are taken on its own thread, in the repaint hook that its send into an
// empty channel calls, so it never runs ahead of what this process has seen: at its first case
// (every media lookup in the cache is over by then) it waits until another thread holds the cache,
// which keeps the moves from starting until the kill.
TEST(BackupKillChild, ImportAfterCommit) {
    const auto package = enter_killed_backup_process();
    const char* count = std::getenv("QRV_KILLED_BACKUP_CASES");
    if (!package || count == nullptr) GTEST_SKIP() << "runs only as the killed process of a backup kill test";
    const int64_t cases = std::stoll(count);
    std::mutex mutex;
    std::condition_variable changed;
    bool hold_asked = false;
    bool held = false;
    std::thread holder([&] {
        std::unique_lock lock(mutex);
        if (!changed.wait_for(lock, test_support::kPatience, [&] { return hold_asked; })) _exit(3);
        auto index = mc::lock_index();
        held = true;
        lock.unlock();
        changed.notify_all();
        const bool committed = test_support::wait_until([&] {
            auto db = cases::cloud_env()->open_mirror();
            auto st = cases::mirror::Statement::prepare(*db, "SELECT COUNT(*) FROM case_details");
            return st && st->step().value_or(false) && st->int64(0).value_or(0) == cases;
        });
        if (committed) ::kill(::getpid(), SIGKILL);
        _exit(5);
    });
    auto [tx, rx] = util::make_channel<bk::BackupMsg>();
    const std::thread::id importer = std::this_thread::get_id();
    util::set_repaint_callback([&, rx = &rx] {
        if (std::this_thread::get_id() != importer) return;
        for (auto r = rx->try_recv(); r.has_value(); r = rx->try_recv()) {
            const auto* p = std::get_if<bk::BackupProgress>(&*r.value);
            if (p == nullptr || p->total == 0 || p->done <= p->total - cases) continue;
            std::unique_lock lock(mutex);
            if (held) continue;
            hold_asked = true;
            changed.notify_all();
            if (!changed.wait_for(lock, test_support::kPatience, [&] { return held; })) _exit(6);
        }
    });
    std::atomic<bool> cancel{false};
    (void)bk::import_backup(*package, bk::ImportMode::Merge, cancel, tx);
    holder.join();  // the holder ends the process
}

// Imports `target` (merge) in a child process that is killed once the import's cases are
// committed, before any staged media file is moved into the cache.
void import_killed_after_commit(Backup& test, const fs::path& target, size_t cases) {
    const auto ended = test.run_killed("ImportAfterCommit", target, {{"QRV_KILLED_BACKUP_CASES", std::to_string(cases)}});
    ASSERT_TRUE(ended) << ended.error();
    ASSERT_EQ(ended->signal, SIGKILL) << "exit code " << ended->code;
}

// A process killed after the import's commit, while the media wait for the cache: the next start
// moves them, and leaves no staged file behind.
TEST_F(Backup, AnImportKilledAfterItsCommitFinishesItsMediaAtTheNextStart) {
    std::vector<std::string> media;
    for (int i = 0; i < 3; ++i) {
        for (const auto& cap : add_case(i, 2, false, "p" + std::to_string(i)).captures) media.push_back(cap.media[0].client_uuid);
    }
    const fs::path target = dir_ / "p.zip";
    ASSERT_TRUE(export_to(target));
    const StoreView before = view();
    wipe();

    import_killed_after_commit(*this, target, 3);
    mc::reset_index_for_tests();
    EXPECT_EQ(view().cases.size(), 3u);
    for (const auto& id : media) EXPECT_FALSE(mc::is_cached(id));

    bk::resume_staged_media();
    EXPECT_EQ(view(), before);
    EXPECT_TRUE(fs::is_empty(config_dir() / bk::kStagingDirName));
    // Done once: a second start finds nothing to do.
    bk::resume_staged_media();
    EXPECT_EQ(view(), before);
}

// A start after an import that was killed between moving a staged file to its name in the cache
// and writing its record finds the file in place and records it, instead of leaving it for the
// sweep of stray files.
TEST_F(Backup, AMediaFileMovedBeforeItsRecordWasWrittenIsRecordedAtTheNextStart) {
    for (int i = 0; i < 2; ++i) add_case(i, 2, false, "p" + std::to_string(i));
    const fs::path target = dir_ / "p.zip";
    ASSERT_TRUE(export_to(target));
    const StoreView before = view();
    wipe();
    import_killed_after_commit(*this, target, 2);

    // The moves had begun: the plan's first staged file lies under its data name, with no record.
    std::optional<bk::MovePlan> plan;
    {
        auto db = cases::cloud_env()->open_mirror();
        auto st = cases::mirror::Statement::prepare(*db, "SELECT plan FROM backup_import_moves ORDER BY rowid LIMIT 1");
        ASSERT_TRUE(st && st->step().value_or(false));
        auto parsed = bk::MovePlan::from_json(st->text(0).value_or(""));
        ASSERT_TRUE(parsed && !parsed->moves.empty());
        plan = std::move(*parsed);
    }
    const bk::StagedMove& first = plan->moves.front();
    const fs::path cache = config_dir() / mc::kDirName;
    fs::rename(config_dir() / bk::kStagingDirName / first.file,
               cache / (cases::sync::record_file_id(first.meta.media_client_uuid) + "." +
                        std::string(cases::media_extension(first.meta.content_type))));
    mc::reset_index_for_tests();

    bk::resume_staged_media();
    EXPECT_EQ(view(), before);
    EXPECT_TRUE(fs::is_empty(config_dir() / bk::kStagingDirName));
}

// Files a killed import staged before its commit are deleted at the next start; nothing of them
// reaches the cache.
TEST_F(Backup, FilesStagedBeforeAKilledCommitAreDeletedAtTheNextStart) {
    add_case(1, 1, false, "p1");
    const StoreView before = view();
    const fs::path staging = config_dir() / bk::kStagingDirName;
    fs::create_directories(staging);
    { std::ofstream(staging / "1") << "sealed bytes"; }
    bk::resume_staged_media();
    EXPECT_TRUE(fs::is_empty(staging));
    EXPECT_EQ(view(), before);
}

}  // namespace

namespace {

// The bytes of a package entry, read with libzip (which checks its CRC).
std::optional<std::vector<uint8_t>> entry_bytes(const fs::path& package, const char* name) {
    int err = 0;
    zip_t* za = zip_open(package.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (za == nullptr) return std::nullopt;
    std::optional<std::vector<uint8_t>> out;
    zip_stat_t st;
    if (zip_stat(za, name, 0, &st) == 0) {
        if (zip_file_t* f = zip_fopen(za, name, 0)) {
            std::vector<uint8_t> bytes(st.size);
            if (zip_fread(f, bytes.data(), bytes.size()) == static_cast<zip_int64_t>(bytes.size())) out = std::move(bytes);
            zip_fclose(f);
        }
    }
    zip_discard(za);
    return out;
}

// Cached items in the old whole-file form and in the streamed form (one spanning several chunks,
// so its entry's header is written out before its checksum is known) export byte for byte; a
// streamed item whose end does not open is left out like a missing one and the package stays whole.
TEST_F(Backup, ItemsOfEitherSealedFormExportAndOneThatDoesNotOpenIsLeftOut) {
    const auto d = add_case(1, 2, false, "form1");
    const auto key = cases::cloud_env()->media_key();
    ASSERT_TRUE(key);
    auto restream = [&](const std::string& id, const std::vector<uint8_t>& plain, bool damage) {
        auto index = mc::lock_index();
        ASSERT_TRUE(index);
        const fs::path path = (*index)->data_path((*index)->entries.at(id));
        util::UniqueFd fd(::open(path.c_str(), O_RDWR | O_TRUNC | O_CLOEXEC));
        ASSERT_TRUE(fd);
        ASSERT_TRUE(cases::crypto::write_sealed(*key, fd.get(), plain));
        if (damage) {
            // Every bit of the last byte flipped: writing a fixed byte over it would leave the file
            // whole whenever its last byte already was that one.
            const off_t end = ::lseek(fd.get(), 0, SEEK_END);
            uint8_t x = 0;
            ASSERT_EQ(::pread(fd.get(), &x, 1, end - 1), 1);
            x ^= 0xff;
            ASSERT_EQ(::pwrite(fd.get(), &x, 1, end - 1), 1);
        }
    };
    const auto big = random_bytes((5u << 20) / 2, 7, {0x89, 'P', 'N', 'G'});
    restream(d.captures[1].media[0].client_uuid, big, false);
    restream(d.captures[2].media[0].client_uuid, random_bytes(3000, 8, {0xff, 0xd8, 0xff}), true);
    const auto old_form = mc::read_media(d.captures[0].media[0].client_uuid);
    ASSERT_TRUE(old_form);

    const fs::path target = dir_ / "forms.zip";
    auto r = export_to(target);
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(*r, (bk::BackupSummary{1, 2, 1, 0, 0, 0}));
    EXPECT_EQ(entry_bytes(target, "FORM1/001-2024-02-11.png"), *old_form);
    EXPECT_EQ(entry_bytes(target, "FORM1/002-2024-02-11.png"), big);
    EXPECT_FALSE(entry_bytes(target, "FORM1/003-2024-02-11.jpg"));
    if (std::system("command -v unzip >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(("unzip -tqq '" + target.string() + "' >/dev/null").c_str()), 0);
    }
}

// The import reports once the store is written; the restored cases reach the cloud through the
// drains afterwards, so a slow cloud does not hold the report back.
TEST_F(Backup, AnImportReportsBeforeItsCasesGoToTheCloud) {
    add_case(1, 1, false, "slow1");
    const fs::path target = dir_ / "p.zip";
    ASSERT_TRUE(export_to(target));
    wipe();
    settings::update([](settings::Settings& s) { s.case_storage_mode = settings::CaseStorageMode::CloudSync; });
    install(true, true, std::chrono::seconds(10));  // every call waits out the slow answers below
    test_support::FakeCloud::Reply slow;
    slow.status = 503;
    slow.delay_ms = 6000;
    cloud_.set_outage(slow);

    Messages m;
    std::atomic<bool> cancel{false};
    std::thread worker([&] { bk::run_backup_job(m.ends.first, bk::BackupJob::import_from(target, bk::ImportMode::Merge), cancel); });
    std::optional<bk::BackupSummary> summary;
    const auto start = std::chrono::steady_clock::now();
    // Well before a slow answer could have come, even on a loaded machine.
    while (!summary && std::chrono::steady_clock::now() - start < std::chrono::seconds(4)) {
        auto msg = m.ends.second.recv_for(std::chrono::milliseconds(100));
        if (msg.has_value()) {
            if (auto* s = std::get_if<bk::BackupSummary>(&*msg.value)) summary = *s;
        }
    }
    worker.join();  // before the checks: a failed one must not leave the thread running
    ASSERT_TRUE(summary) << "no report while the cloud is slow";
    EXPECT_EQ(summary->cases, 1u);
    EXPECT_EQ(summary->queued_upload, 1u);
    cloud_.set_outage(std::nullopt);
    EXPECT_GT(cloud_.request_count(), 0u) << "the restored case was handed to the drains";
    cases::sync::kick_all_drains();
    EXPECT_EQ(cloud_.case_count(), 1u);
}

// A replace moves the files of the cache entries it replaces aside and deletes them once it has
// reported: nothing of them stays on disk, and the staging folder is left empty.
TEST_F(Backup, AReplaceDeletesTheFilesOfTheEntriesItReplacedAfterItReports) {
    add_case(1, 1, false, "rep1");
    const fs::path target = dir_ / "p.zip";
    ASSERT_TRUE(export_to(target));
    const auto local = add_case(2, 1, false, "gone2");
    Messages m;
    std::atomic<bool> cancel{false};
    bk::run_backup_job(m.ends.first, bk::BackupJob::import_from(target, bk::ImportMode::Replace), cancel);
    const StoreView after = view();
    EXPECT_EQ(after.media.size(), 2u);
    for (const auto& c : local.captures) EXPECT_FALSE(after.media.contains(c.media[0].client_uuid));
    std::set<fs::path> on_disk;
    for (const auto& e : fs::directory_iterator(config_dir() / mc::kDirName)) on_disk.insert(e.path());
    // The replaced case's files are back under their names with new content; the evicted ones are gone.
    if (auto index = mc::lock_index()) {
        for (const auto& [id, e] : (*index)->entries) {
            EXPECT_TRUE(on_disk.erase((*index)->data_path(e)));
            EXPECT_TRUE(on_disk.erase((*index)->meta_path(e)));
        }
    }
    EXPECT_TRUE(on_disk.empty()) << on_disk.begin()->string();
    EXPECT_TRUE(fs::is_empty(config_dir() / bk::kStagingDirName));
}

}  // namespace

namespace {

// A package of cases that each hold one screenshot, the bytes of each given with it.
void write_cases_zip(const fs::path& path, const std::vector<std::pair<cases::CaseDetail, std::string>>& cases) {
    bk::Package p;
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& [c, bytes] : cases) {
        const auto& cap = c.captures.at(0);
        const std::string file = fmt::format("F/{:03}.png", entries.size() + 1);
        p.cases.push_back(c);
        p.media.push_back({cap.media.at(0).client_uuid, c.client_uuid, cap.client_uuid, "screenshot", "image/png", std::nullopt, file});
        entries.emplace_back(file, bytes);
    }
    entries.emplace_back("dados.json", bk::write_package(p));
    write_zip(path, entries);
}

// A media id belongs to one case. When an earlier package's case holds it in the cache or in the
// media outbox, or one package names it for two cases, the later case's item fails alone and is
// counted, and the first case keeps its own bytes.
TEST_F(Backup, AMediaIdHeldForAnotherCaseIsNeverWrittenOver) {
    const struct {
        const char* what;
        bool cloud;
        bool one_package;
    } rows[] = {
        {"cached for a case of an earlier package", false, false},
        {"waiting in the outbox for a case of an earlier package", true, false},
        {"named for two cases by one package", false, true},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ++n;
        settings::update([&](settings::Settings& s) {
            s.case_storage_mode = row.cloud ? settings::CaseStorageMode::CloudSync : settings::CaseStorageMode::LocalOnly;
        });
        // The cloud takes no case: what is queued stays in the outboxes. It answers the look-up of
        // the restored cases (it holds none of them), as the push asks it first.
        install(row.cloud);
        if (row.cloud) cloud_.script("POST", "/cases", {.status = 503}, 10);
        const std::string shared = util::new_uuid_v4();
        const auto a = package_case(fmt::format("case-a{}", n), {shared});
        auto b = package_case(fmt::format("case-b{}", n), {shared});
        b.captures[0].client_uuid += "-b";
        const fs::path first = dir_ / "a.zip";
        const fs::path second = dir_ / "b.zip";
        if (row.one_package) {
            write_cases_zip(first, {{a, "picture of A"}, {b, "picture of B"}});
            auto r = import(first, bk::ImportMode::Merge);
            ASSERT_TRUE(r) << r.error().text;
            EXPECT_EQ(r->cases, 2u);
            EXPECT_EQ(r->media, 1u);
            EXPECT_EQ(r->media_problems, 1u);
        } else {
            write_cases_zip(first, {{a, "picture of A"}});
            write_cases_zip(second, {{b, "picture of B"}});
            auto ra = import(first, bk::ImportMode::Merge);
            ASSERT_TRUE(ra) << ra.error().text;
            EXPECT_EQ(ra->media, 1u);
            if (row.cloud) bk::send_restored_cases();
            auto rb = import(second, bk::ImportMode::Merge);
            ASSERT_TRUE(rb) << rb.error().text;
            EXPECT_EQ(rb->cases, 1u);
            EXPECT_EQ(rb->media, 0u);
            EXPECT_EQ(rb->media_problems, 1u);
            if (row.cloud) bk::send_restored_cases();
        }
        if (row.cloud) {
            auto items = cases::media_outbox::read_all(*cases::media_outbox::dir());
            ASSERT_TRUE(items);
            std::erase_if(*items, [&](const auto& i) { return i.meta.media_client_uuid != shared; });
            ASSERT_EQ(items->size(), 1u);
            EXPECT_EQ(items->front().meta.case_client_uuid, a.client_uuid);
            EXPECT_EQ(cases::media_outbox::read_media(shared), bytes_of("picture of A"));
            EXPECT_FALSE(mc::is_cached(shared));
        } else {
            EXPECT_EQ(mc::read_media(shared), bytes_of("picture of A"));
            auto index = mc::lock_index();
            ASSERT_TRUE(index);
            EXPECT_EQ((*index)->entries.at(shared).case_client_uuid(), a.client_uuid);
        }
    }
}

// One odd media record of an otherwise good package (its case or capture not in the package, or
// an entry name that could escape a folder) fails alone and is counted; the rest imports. An
// entry under an unsafe name is never read: here each is a bomb that would refuse the package.
TEST_F(Backup, AnOddMediaRecordFailsAloneAndTheRestImports) {
    const std::string zeros(8 << 20, '\0');
    const bk::ImportLimits small{1 << 20, 1 << 20, 1 << 20};
    const struct {
        const char* what;
        std::function<void(bk::PackagedMedia&)> edit;
    } rows[] = {
        {"case not in the package", [](bk::PackagedMedia& m) { m.case_client_uuid = "no-such-case"; }},
        {"capture not in the package", [](bk::PackagedMedia& m) { m.capture_client_uuid = "no-such-capture"; }},
        {"media its capture does not list", [](bk::PackagedMedia& m) { m.client_uuid = "../../x"; }},
        {"entry above the archive", [](bk::PackagedMedia& m) { m.file = "../" + m.file; }},
        {"entry inside but through ..", [](bk::PackagedMedia& m) { m.file = "F/../" + m.file; }},
        {"absolute entry", [](bk::PackagedMedia& m) { m.file = "/" + m.file; }},
        {"backslashes", [](bk::PackagedMedia& m) { m.file = "F\\odd.png"; }},
        {"drive letter", [](bk::PackagedMedia& m) { m.file = "C:odd.png"; }},
        {"empty segment", [](bk::PackagedMedia& m) { m.file = "F//odd.png"; }},
        {"dot segment", [](bk::PackagedMedia& m) { m.file = "./odd.png"; }},
        {"empty name", [](bk::PackagedMedia& m) { m.file.clear(); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        for (auto mode : {bk::ImportMode::Merge, bk::ImportMode::Replace}) {
            wipe();
            const auto c = package_case(util::new_uuid_v4(), {util::new_uuid_v4(), util::new_uuid_v4(), util::new_uuid_v4()});
            bk::Package p;
            p.cases = {c};
            for (const auto& cap : c.captures) {
                const std::string file = fmt::format("F/{}.png", cap.media[0].client_uuid);
                p.media.push_back({cap.media[0].client_uuid, c.client_uuid, cap.client_uuid, "screenshot", "image/png", std::nullopt, file});
            }
            row.edit(p.media[1]);
            std::vector<std::pair<std::string, std::string>> entries;
            for (size_t i = 0; i < p.media.size(); ++i) {
                const bk::PackagedMedia& m = p.media[i];
                if (i != 1) entries.emplace_back(m.file, m.client_uuid);
                else if (!m.file.empty()) entries.emplace_back(m.file, zeros);
            }
            entries.emplace_back("dados.json", bk::write_package(p));
            const fs::path path = dir_ / "odd.zip";
            write_zip(path, entries, true);

            auto r = import(path, mode, small);
            ASSERT_TRUE(r) << r.error().text;
            EXPECT_EQ(r->cases, 1u);
            EXPECT_EQ(r->media, 2u);
            EXPECT_EQ(r->media_problems, 1u);
            const StoreView after = view();
            ASSERT_EQ(after.cases.size(), 1u);
            EXPECT_EQ(after.cases[0].client_uuid, c.client_uuid);
            for (size_t i : {0u, 2u}) {
                const std::string& id = c.captures[i].media[0].client_uuid;
                EXPECT_EQ(after.media.at(id).second, bytes_of(id));
            }
            EXPECT_EQ(after.media.size(), 2u);
        }
    }
}

}  // namespace

namespace {

size_t json_files(const fs::path& dir) {
    size_t n = 0;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) n += it->path().extension() == ".json";
    return n;
}

// Files whose names begin with `prefix` and end ".tmp" in the folder (and, when asked, its
// subfolders).
std::vector<fs::path> temporaries(const fs::path& dir, bool deep, std::string_view prefix = {}) {
    std::vector<fs::path> out;
    std::error_code ec;
    auto take = [&](const fs::directory_entry& e) {
        const std::string name = e.path().filename().string();
        if (name.starts_with(prefix) && name.ends_with(".tmp")) out.push_back(e.path());
    };
    if (deep) {
        for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) take(*it);
    } else {
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) take(*it);
    }
    return out;
}

// An import in cloud storage killed at any point after its commit strands nothing: after the
// next start, with the cloud reachable, the cloud holds every restored case and media item with
// its bytes, nothing is left queued or marked, and no temporary file stays behind. Until then
// the pending count counts every restored case that is not wholly in the cloud.
// A run that finds no mark while an import still holds its marks uncommitted keeps the flag
// that says marks may exist: once the import commits, whoever looks next queues them.
TEST_F(Backup, TheRestoreFlagStaysWhileAnImportsMarksAreUncommitted) {
    const cases::CaseDetail d = add_case(1, 0, false, "ABC-1234");
    auto importing = cases::cloud_env()->open_mirror();
    ASSERT_TRUE(importing);
    ASSERT_TRUE(importing->exec("BEGIN IMMEDIATE"));
    ASSERT_TRUE(cases::sync::prepare_restore_queue(*importing));
    ASSERT_TRUE(cases::sync::mark_restored_case(*importing, d.client_uuid));
    ASSERT_TRUE(cases::sync::raise_restore_flag());
    (void)cases::sync::queue_marked_cases();  // waits for the import's lock, then gives up
    ASSERT_TRUE(importing->exec("COMMIT"));
    EXPECT_TRUE(cases::sync::restore_flag_raised());
    EXPECT_EQ(cases::sync::cases_marked_to_queue(), std::vector<std::string>{d.client_uuid});
}

// Where an import (merge, cloud sync on) is killed after its commit: `n` counts the files
// of the point's outbox.
enum class At : uint8_t { MediaMoves, Report, CasesQueued, MediaStaged, CasesSent, MediaSent };
struct AfterCommitKill {
    const char* what;
    At at;
    size_t n;
};
constexpr AfterCommitKill kAfterCommitKills[] = {
    {"while the media wait to be moved", At::MediaMoves, 0},
    {"at the report", At::Report, 0},
    {"once a case is queued", At::CasesQueued, 1},
    {"once most cases are queued", At::CasesQueued, 10},
    {"once a media item is staged", At::MediaStaged, 1},
    {"once most media are staged", At::MediaStaged, 40},
    {"once a case is sent", At::CasesSent, 1},
    {"once some media are sent", At::MediaSent, 8},
};
constexpr const char* kAfterCommitKillVariable = "QRV_KILLED_BACKUP_POINT";     // index in kAfterCommitKills
constexpr const char* kFirstCaseVariable = "QRV_KILLED_BACKUP_FIRST_CASE";      // the package's first case

// The importing process: runs the whole backup job and is killed at its point.
TEST(BackupKillChild, ImportThenSync) {
    const auto package = enter_killed_backup_process();
    const char* index = std::getenv(kAfterCommitKillVariable);
    const char* first_case = std::getenv(kFirstCaseVariable);
    if (!package || index == nullptr || first_case == nullptr) {
        GTEST_SKIP() << "runs only as the killed process of a backup kill test";
    }
    const AfterCommitKill point = kAfterCommitKills[std::stoul(index)];
    const fs::path case_outbox = *cases::config_folder() / cases::sync::kCaseOutboxDir;
    const fs::path media_outbox = *cases::config_folder() / cases::media_outbox::kDirName;
    auto [tx, rx] = util::make_channel<bk::BackupMsg>();
    std::thread killer([&, rx = std::move(rx)]() mutable {
        while (true) {
            auto r = rx.recv_for(std::chrono::seconds(20));
            if (!r.has_value()) _exit(3);
            if (std::holds_alternative<bk::BackupError>(*r.value)) _exit(6);
            const auto* p = std::get_if<bk::BackupProgress>(&*r.value);
            if (point.at == At::MediaMoves ? p != nullptr && p->total > 0 && p->done == p->total
                                           : std::holds_alternative<bk::BackupSummary>(*r.value)) {
                break;
            }
        }
        // Holding the cache keeps the moves from starting: the process dies once the cases
        // are committed.
        const auto held = point.at == At::MediaMoves ? mc::lock_index() : std::nullopt;
        size_t peak = 0;  // of the outbox that the drains empty
        auto sent = [&](const fs::path& outbox) {
            const size_t here = json_files(outbox);
            peak = std::max(peak, here);
            return peak >= here + point.n;
        };
        (void)test_support::wait_until(
            [&] {
                switch (point.at) {
                    case At::MediaMoves: return bk::local_case_exists(first_case);
                    case At::Report: return true;
                    case At::CasesQueued: return json_files(case_outbox) >= point.n;
                    case At::MediaStaged: return json_files(media_outbox) >= point.n;
                    case At::CasesSent: return sent(case_outbox);
                    case At::MediaSent: return sent(media_outbox);
                }
                return true;
            },
            std::chrono::seconds(20), std::chrono::microseconds(500));
        ::kill(::getpid(), SIGKILL);
    });
    std::atomic<bool> cancel{false};
    bk::run_backup_job(tx, bk::BackupJob::import_from(*package, bk::ImportMode::Merge), cancel);
    killer.join();  // the killer ends the process
}

TEST_F(Backup, AnImportKilledAfterItsCommitSendsEverythingAfterTheNextStart) {
    settings::update([](settings::Settings& s) { s.case_storage_mode = settings::CaseStorageMode::CloudSync; });
    install(true, true, std::chrono::seconds(10));
    const fs::path media_outbox = config_dir() / cases::media_outbox::kDirName;
    int round = 0;
    for (const auto& point : kAfterCommitKills) {
        SCOPED_TRACE(point.what);
        ++round;
        std::vector<cases::CaseDetail> listed;
        for (int c = 0; c < 12; ++c) {
            std::vector<std::string> media;
            for (int m = 0; m < 4; ++m) media.push_back(fmt::format("m{}-{}-{}", round, c, m));
            listed.push_back(package_case(fmt::format("case{}-{}", round, c), media));
        }
        const fs::path target = dir_ / "p.zip";
        write_package_zip(target, listed);

        const auto ended = run_killed("ImportThenSync", target,
                                      {{kAfterCommitKillVariable, std::to_string(round - 1)},
                                       {kFirstCaseVariable, listed[0].client_uuid}});
        ASSERT_TRUE(ended) << ended.error();
        ASSERT_EQ(ended->signal, SIGKILL) << "exit code " << ended->code;
        mc::reset_index_for_tests();

        auto wholly_sent = [&](const cases::CaseDetail& c) {
            const auto delivered = cloud_.cases();
            const auto media = cloud_.media();
            if (!delivered.contains(c.client_uuid)) return false;
            return std::ranges::all_of(c.captures, [&](const cases::CaseCaptureDetail& cap) {
                const auto it = media.find(cap.media[0].client_uuid);
                return it != media.end() && it->second.confirmed;
            });
        };
        const auto unsent = static_cast<uint32_t>(std::ranges::count_if(listed, [&](const auto& c) { return !wholly_sent(c); }));
        EXPECT_GE(cases::sync::scan_outboxes(), unsent);

        // The next start: the media moves once the mirror is open, beside the housekeeping and
        // the drains.
        std::thread opened([] { bk::resume_staged_media(); });
        cases::crypto::CaseDataKey key;
        key.state = cases::crypto::DataKeyState::Loaded;
        key.key = key_;
        cases::sync::startup_sync_run([&] { cases::sync::startup_housekeeping(key, config_dir()); });
        opened.join();
        // The start alone sends everything: no drain is run again by hand. The outboxes are
        // looked at once the passes that sent it have ended, as a pass settles an item's files
        // after the cloud confirmed it.
        (void)test_support::wait_until(
            [&] { return std::ranges::all_of(listed, wholly_sent) && cases::sync::drain_passes_running() == 0; },
            test_support::kPatience, std::chrono::milliseconds(100));
        for (const auto& c : listed) {
            EXPECT_TRUE(wholly_sent(c)) << c.client_uuid;
            for (const auto& cap : c.captures) EXPECT_EQ(cloud_.media_bytes(cap.media[0].client_uuid), cap.media[0].client_uuid);
        }
        EXPECT_EQ(cases::sync::scan_outboxes(), 0u);
        EXPECT_FALSE(fs::exists(config_dir() / cases::sync::kRestoreQueueFlag));
        EXPECT_TRUE(fs::is_empty(config_dir() / bk::kStagingDirName));
        EXPECT_EQ(temporaries(media_outbox, true), std::vector<fs::path>{});
        EXPECT_EQ(temporaries(config_dir(), false, cases::sync::kRestoreQueueFlag), std::vector<fs::path>{});
    }
}

// A backup holds a problem resolved; since then the cloud's problem was reopened with notes. An
// import on a computer whose mirror has no row of the problem is killed once its case is queued;
// after the next start the cloud holds the case, and the cloud's status and notes stand, in the
// cloud and in the problem's row here.
TEST_F(Backup, AnImportKilledOnceItsCaseIsQueuedLeavesTheCloudsLaterStatus) {
    const cases::CaseDetail d = add_case(1, 0, false, "ABC1234");
    {
        auto db = cases::cloud_env()->open_mirror();
        ASSERT_TRUE(db->exec("UPDATE problems SET status = 'resolved'"));
    }
    const fs::path target = dir_ / "p.zip";
    ASSERT_TRUE(export_to(target));
    wipe();
    cloud_.derive_vehicles_from_cases();
    const nlohmann::json summary = {{"externalId", "veh-a"}, {"plate", "ABC1234"}};
    nlohmann::json detail = summary;
    detail["problems"] = nlohmann::json::array({{{"externalId", "p-a"},
                                                 {"clientUuid", *d.problem_client_uuid},
                                                 {"status", "open"},
                                                 {"resolutionNotes", "came back"},
                                                 {"diagnostics", nlohmann::json::array()}}});
    cloud_.put_vehicle(summary, detail);
    settings::update([](settings::Settings& s) { s.case_storage_mode = settings::CaseStorageMode::CloudSync; });
    install(true, true, std::chrono::seconds(10));

    const auto point = std::ranges::find_if(kAfterCommitKills, [](const AfterCommitKill& k) {
        return k.at == At::CasesQueued && k.n == 1;
    });
    const auto ended = run_killed("ImportThenSync", target,
                                  {{kAfterCommitKillVariable, std::to_string(point - std::begin(kAfterCommitKills))},
                                   {kFirstCaseVariable, d.client_uuid}});
    ASSERT_TRUE(ended) << ended.error();
    ASSERT_EQ(ended->signal, SIGKILL) << "exit code " << ended->code;
    mc::reset_index_for_tests();

    cases::crypto::CaseDataKey key;
    key.state = cases::crypto::DataKeyState::Loaded;
    key.key = key_;
    std::thread opened([] { bk::resume_staged_media(); });
    cases::sync::startup_sync_run([&] { cases::sync::startup_housekeeping(key, config_dir()); });
    opened.join();
    (void)test_support::wait_until(
        [&] {
            return cloud_.cases().contains(d.client_uuid) && cases::sync::drain_passes_running() == 0 &&
                   cases::sync::scan_outboxes() == 0;
        },
        test_support::kPatience, std::chrono::milliseconds(50));
    ASSERT_TRUE(cloud_.cases().contains(d.client_uuid));
    EXPECT_EQ(cases::sync::scan_outboxes(), 0u);
    const auto problem = cloud_.problem(*d.problem_client_uuid);
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->value("status", ""), "open") << problem->dump();
    EXPECT_EQ(problem->value("resolutionNotes", ""), "came back") << problem->dump();
    auto db = cases::cloud_env()->open_mirror();
    auto st = cases::mirror::Statement::prepare(*db, "SELECT status, resolution_notes FROM problems WHERE client_uuid = ?1");
    ASSERT_TRUE(st);
    st->bind(1, *d.problem_client_uuid);
    ASSERT_TRUE(st->step().value_or(false));
    EXPECT_EQ(st->opt_text(0).value_or(std::nullopt), "open");
    EXPECT_EQ(st->opt_text(1).value_or(std::nullopt), "came back");
}

}  // namespace

namespace {

// The document of a hand-made package whose cases each list the given media, one screenshot
// capture per media id, with a record and an entry (its bytes: its id) per media item.
struct HandPackage {
    bk::Package doc;
    std::vector<std::pair<std::string, std::string>> entries;

    explicit HandPackage(std::vector<cases::CaseDetail> cases) {
        doc.cases = std::move(cases);
        for (const auto& c : doc.cases) {
            for (const auto& cap : c.captures) add(c, cap, cap.media.at(0).client_uuid);
        }
    }
    // One more record (and entry) of `media` under the case and capture.
    void add(const cases::CaseDetail& c, const cases::CaseCaptureDetail& cap, const std::string& media) {
        const std::string file = fmt::format("F/{:03}.png", doc.media.size() + 1);
        doc.media.push_back({media, c.client_uuid, cap.client_uuid, "screenshot", "image/png", std::nullopt, file});
        entries.emplace_back(file, media);
    }
    void write(const fs::path& path, std::string_view document = {}) const {
        auto all = entries;
        all.emplace_back("dados.json", document.empty() ? bk::write_package(doc) : std::string(document));
        write_zip(path, all);
    }
};

// A media record that breaks the reader's rules refuses the whole package before anything is
// staged or written, as a bad case record does; a record that only lacks its duration or carries
// a key the reader does not know is read.
TEST_F(Backup, AMalformedMediaRecordRefusesThePackage) {
    const HandPackage pkg({package_case("case-1", {"m-1", "m-2"})});
    const std::string doc = bk::write_package(pkg.doc);
    const std::string file = "\"file\": \"F/002.png\"";
    ASSERT_NE(doc.find(file), std::string::npos);
    auto edited = [&](std::string_view from, std::string_view to) {
        std::string out = doc;
        const size_t at = out.rfind(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) out.replace(at, from.size(), to);
        return out;
    };
    const struct {
        const char* what;
        std::string document;
        std::optional<Kind> refused;
    } rows[] = {
        {"without file", edited(file, "\"other\": \"F/002.png\""), Kind::NotAPackage},
        {"file not a text", edited(file, "\"file\": 2"), Kind::NotAPackage},
        {"file given twice", edited(file, file + ", " + file), Kind::NotAPackage},
        {"without kind", edited("\"kind\": \"screenshot\",\n      \"contentType\"", "\"contentType\""), Kind::NotAPackage},
        {"negative duration", edited("\"durationMs\": null", "\"durationMs\": -1"), Kind::NotAPackage},
        {"duration over 32 bits", edited("\"durationMs\": null", "\"durationMs\": 4294967296"), Kind::NotAPackage},
        {"not an object", edited("\"media\": [", "\"media\": [7, "), Kind::NotAPackage},
        {"without duration, with a key of its own", edited("\"durationMs\": null", "\"extra\": {\"a\": [1]}"), std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        for (auto mode : {bk::ImportMode::Merge, bk::ImportMode::Replace}) {
            wipe();
            const auto here = add_case(1, 1, false, "here1");
            const StoreView before = view();
            const fs::path p = dir_ / "malformed.zip";
            pkg.write(p, row.document);
            Messages m;
            std::atomic<bool> cancel{false};
            auto r = bk::import_backup(p, mode, cancel, m.ends.first);
            if (row.refused) {
                ASSERT_FALSE(r);
                EXPECT_EQ(r.error().kind, *row.refused) << r.error().text;
                EXPECT_EQ(view(), before);
                EXPECT_TRUE(m.progress().empty()) << "refused before any item is counted";
            } else {
                ASSERT_TRUE(r) << r.error().text;
                EXPECT_EQ(r->cases, 1u);
                EXPECT_EQ(r->media, 2u);
                EXPECT_EQ(mc::read_media("m-2"), bytes_of("m-2"));
            }
        }
    }
}

// Merge with a case that is still here: the case is left as it is, but the package's media of it
// are stored in the cache as local-only items (so a lost picture comes back), in either storage
// mode: nothing of that case goes to the cloud again, neither the case nor its media. An item
// already here is not rewritten; it counts as present while it is a local-only item, and not
// once the cloud has taken it and the cache holds it as the cloud's copy.
TEST_F(Backup, MergeStoresTheMediaOfACaseAlreadyHere) {
    for (const bool cloud : {false, true}) {
        SCOPED_TRACE(cloud ? "cloud storage" : "local storage");
        wipe();
        settings::update([&](settings::Settings& s) {
            s.case_storage_mode = cloud ? settings::CaseStorageMode::CloudSync : settings::CaseStorageMode::LocalOnly;
        });
        const std::string id = cloud ? "case-cloud" : "case-local";
        const auto c = package_case(id, {id + "-kept", id + "-lost"});
        const std::string kept = c.captures[0].media[0].client_uuid;
        const std::string lost = c.captures[1].media[0].client_uuid;
        // The case came here with only its first picture.
        HandPackage first({c});
        first.doc.media.pop_back();
        first.entries.pop_back();
        first.write(dir_ / "first.zip");
        auto r1 = import(dir_ / "first.zip", bk::ImportMode::Merge);
        ASSERT_TRUE(r1) << r1.error().text;
        ASSERT_EQ(r1->cases, 1u);
        if (cloud) {
            bk::send_restored_cases();
            cases::sync::kick_all_drains();
            ASSERT_TRUE(cloud_.cases().contains(id));
            ASSERT_TRUE(cloud_.media().contains(kept));
        }
        ASSERT_FALSE(mc::is_cached(lost));

        const HandPackage full({c});
        full.write(dir_ / "full.zip");
        const StoreView before = view();
        Messages m;
        std::atomic<bool> cancel{false};
        bk::run_backup_job(m.ends.first, bk::BackupJob::import_from(dir_ / "full.zip", bk::ImportMode::Merge), cancel);
        std::optional<bk::BackupSummary> summary;
        for (auto msg = m.ends.second.try_recv(); msg.has_value(); msg = m.ends.second.try_recv()) {
            if (auto* s = std::get_if<bk::BackupSummary>(&*msg.value)) summary = *s;
        }
        ASSERT_TRUE(summary);
        EXPECT_EQ(*summary, (bk::BackupSummary{0, cloud ? 1u : 2u, 0, 1, 0, 0}));
        const StoreView after = view();
        EXPECT_EQ(after.cases, before.cases);
        EXPECT_EQ(after.media.at(kept), before.media.at(kept));
        EXPECT_EQ(mc::read_media(lost), bytes_of(lost));
        EXPECT_TRUE(mc::is_local_only(lost));
        EXPECT_EQ(cases::sync::scan_outboxes(), 0u) << "nothing waits to go to the cloud";
        if (cloud) {
            bk::send_restored_cases();
            cases::sync::kick_all_drains();
            EXPECT_FALSE(cloud_.media().contains(lost));
            EXPECT_EQ(cloud_.media().size(), 1u);
            EXPECT_EQ(cloud_.cases().at(id).posts, 1) << "the case itself is not sent again";
        }
    }
}

// Merge counts the media it stores and the items already here as local-only items. A copy of
// the cloud's already cached, for the record's case or for no case in particular, is the record's
// item too and is kept as it is, but not counted: the import neither wrote nor restored it.
TEST_F(Backup, MergeCountsTheMediaItStoresAndTheLocalOnlyItemsAlreadyHere) {
    for (const bool case_here : {true, false}) {
        SCOPED_TRACE(case_here ? "its case already here" : "its case written");
        wipe();
        const std::string id = case_here ? "case-1" : "case-0";
        const auto c = package_case(id, {"new-1", "new-2", "local", "cloud", "cloud-no-case"});
        if (case_here) {
            auto db = cases::cloud_env()->open_mirror();
            ASSERT_TRUE(cases::mirror::upsert_case_detail(*db, c));
            ASSERT_TRUE(cases::mirror::upsert_case_rows(*db, c));
        }
        ASSERT_TRUE(mc::insert({"local", id, "cap-local", "screenshot", "image/png", std::nullopt}, bytes_of("kept")));
        ASSERT_TRUE(mc::store_download("cloud", id, "srv-1", "screenshot", std::nullopt, bytes_of("downloaded")));
        ASSERT_TRUE(mc::store_download("cloud-no-case", std::nullopt, "srv-1", "screenshot", std::nullopt,
                                       bytes_of("downloaded")));
        HandPackage({c}).write(dir_ / "p.zip");
        auto r = import(dir_ / "p.zip", bk::ImportMode::Merge);
        ASSERT_TRUE(r) << r.error().text;
        EXPECT_EQ(r->media, 3u) << "two stored and one local-only item already here";
        EXPECT_EQ(r->media_problems, 0u);
        EXPECT_EQ(r->skipped, case_here ? 1u : 0u);
        for (const char* m : {"new-1", "new-2"}) EXPECT_EQ(mc::read_media(m), bytes_of(m)) << m;
        EXPECT_EQ(mc::read_media("local"), bytes_of("kept"));
        for (const char* m : {"cloud", "cloud-no-case"}) {
            EXPECT_EQ(mc::read_media(m), bytes_of("downloaded")) << m;
            EXPECT_FALSE(mc::is_local_only(m)) << m;
        }
    }
}

// Every media record of a package ends counted once: with the media (stored, or the same item
// already here) or with the media that failed. A capture whose record failed reads as missing
// afterwards: an export of the store counts it with the missing media and writes no record of it,
// even where the cache holds its media id for another capture or case.
TEST_F(Backup, EveryMediaRecordIsCountedOnce) {
    const struct {
        const char* what;
        std::function<void(HandPackage&)> edit;
        uint32_t media;
        uint32_t failed;
        uint32_t missing_in_export;
    } rows[] = {
        {"all stored", [](HandPackage&) {}, 6, 0, 0},
        {"an id named again for another capture of its case", [](HandPackage& p) {
             auto& c = p.doc.cases[1];
             c.captures[2].media[0].client_uuid = c.captures[0].media[0].client_uuid;
             p.doc.media[5].client_uuid = c.captures[0].media[0].client_uuid;
         }, 5, 1, 1},
        {"the same item listed twice", [](HandPackage& p) {
             p.doc.media[5] = p.doc.media[0];
         }, 6, 0, 1},
        {"an id named again for another case", [](HandPackage& p) {
             auto& c = p.doc.cases[1];
             c.captures[2].media[0].client_uuid = p.doc.cases[0].captures[0].media[0].client_uuid;
             p.doc.media[5].client_uuid = p.doc.cases[0].captures[0].media[0].client_uuid;
         }, 5, 1, 1},
        {"a case left out for its ids", [](HandPackage& p) {
             p.doc.cases[1].captures[0].media[0].client_uuid = "";
         }, 3, 3, 0},
        {"an entry missing", [](HandPackage& p) { p.entries.erase(p.entries.begin() + 2); }, 5, 1, 1},
        {"a record its case does not list", [](HandPackage& p) { p.doc.media[4].capture_client_uuid = "cap-none"; }, 5, 1, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        wipe();
        HandPackage p({package_case("case-a", {"a-1", "a-2", "a-3"}), package_case("case-b", {"b-1", "b-2", "b-3"})});
        ASSERT_EQ(p.doc.media.size(), 6u);
        row.edit(p);
        p.write(dir_ / "count.zip");
        auto r = import(dir_ / "count.zip", bk::ImportMode::Merge);
        ASSERT_TRUE(r) << r.error().text;
        EXPECT_EQ(r->media, row.media);
        EXPECT_EQ(r->media_problems, row.failed);
        EXPECT_EQ(r->media + r->media_problems, 6u);

        const fs::path exported = dir_ / "exported.zip";
        auto e = export_to(exported);
        ASSERT_TRUE(e) << e.error().text;
        EXPECT_EQ(e->media_problems, row.missing_in_export);
        const auto doc = entry_bytes(exported, "dados.json");
        ASSERT_TRUE(doc);
        auto package = bk::read_package(std::string(doc->begin(), doc->end()));
        ASSERT_TRUE(package);
        EXPECT_EQ(package->media.size() + row.missing_in_export, e->media + e->media_problems);
        // Each record written is the very item the cache holds: its case and its capture.
        auto index = mc::lock_index();
        ASSERT_TRUE(index);
        for (const bk::PackagedMedia& m : package->media) {
            const auto it = (*index)->entries.find(m.client_uuid);
            ASSERT_NE(it, (*index)->entries.end()) << m.client_uuid;
            EXPECT_EQ(it->second.case_client_uuid(), m.case_client_uuid) << m.client_uuid;
            EXPECT_EQ(it->second.capture_client_uuid(), m.capture_client_uuid) << m.client_uuid << " in " << m.case_client_uuid;
        }
    }
}

// The media of a case whose rows cannot be written fail with it, each counted once.
TEST_F(Backup, TheMediaOfACaseThatCannotBeWrittenFailWithIt) {
    const HandPackage p({package_case("case-a", {"a-1", "a-2"}), package_case("case-b", {"b-1", "b-2", "b-3"})});
    p.write(dir_ / "p.zip");
    auto db = cases::cloud_env()->open_mirror();
    ASSERT_TRUE(db->exec("CREATE TRIGGER refuse_b BEFORE INSERT ON case_details WHEN NEW.case_client_uuid = 'case-b'"
                         " BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    auto r = import(dir_ / "p.zip", bk::ImportMode::Merge);
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(r->cases, 1u);
    EXPECT_EQ(r->cases_failed, 1u);
    EXPECT_EQ(r->media, 2u);
    EXPECT_EQ(r->media_problems, 3u);
    for (const char* m : {"b-1", "b-2", "b-3"}) EXPECT_FALSE(mc::is_cached(m)) << m;
}

// One progress message once the package is accepted (0 of the total), then one per case and per
// media record, skipped and present ones included: done runs 0, 1, 2 … total.
TEST_F(Backup, ProgressCountsEveryCaseAndMediaItemOnce) {
    const auto here = add_case(1, 1, false, "here1");
    const HandPackage empty(std::vector<cases::CaseDetail>{});
    empty.write(dir_ / "empty.zip");
    HandPackage items({package_case("case-a", {"a-1", "a-2"}), package_case(here.client_uuid, {"h-1"}),
                       package_case("case-a", {"a-1", "a-2"}), package_case("case-c", {"c-1"})});
    items.write(dir_ / "items.zip");
    const struct {
        const char* what;
        fs::path package;
        bk::ImportMode mode;
        uint32_t total;
    } rows[] = {
        {"merge with skipped and repeated items", dir_ / "items.zip", bk::ImportMode::Merge, 4 + 6},
        {"replace by an empty package", dir_ / "empty.zip", bk::ImportMode::Replace, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Messages m;
        std::atomic<bool> cancel{false};
        auto r = bk::import_backup(row.package, row.mode, cancel, m.ends.first);
        ASSERT_TRUE(r) << r.error().text;
        std::vector<bk::BackupProgress> expected;
        for (uint32_t done = 0; done <= row.total; ++done) expected.push_back({done, row.total});
        EXPECT_EQ(m.progress(), expected);
    }
}

}  // namespace

namespace {

// In cloud storage too, the media of a case already here go into the cache after the commit. A
// process killed before those moves leaves them to the next start, which stores each of them as
// a local-only item of that case, puts nothing of it into the media outbox and leaves no staged
// file behind.
TEST_F(Backup, AnImportKilledAfterItsCommitStoresTheMediaOfACaseAlreadyHereAtTheNextStart) {
    settings::update([](settings::Settings& s) { s.case_storage_mode = settings::CaseStorageMode::CloudSync; });
    install(false);  // no account: what is queued stays in the outboxes
    wipe();
    const auto here = package_case("case-here", {"h1", "h2"});
    {
        auto db = cases::cloud_env()->open_mirror();
        ASSERT_TRUE(cases::mirror::upsert_case_detail(*db, here));
        ASSERT_TRUE(cases::mirror::upsert_case_rows(*db, here));
    }
    const HandPackage p({here, package_case("case-new", {"n1"})});
    p.write(dir_ / "p.zip");
    import_killed_after_commit(*this, dir_ / "p.zip", 2);
    mc::reset_index_for_tests();

    bk::resume_staged_media();
    for (const char* id : {"h1", "h2", "n1"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(mc::read_media(id), bytes_of(id));
        EXPECT_TRUE(mc::is_local_only(id));
    }
    if (auto index = mc::lock_index(); index && (*index)->entries.contains("h1")) {
        EXPECT_EQ((*index)->entries.at("h1").case_client_uuid(), here.client_uuid);
        EXPECT_EQ((*index)->entries.at("h1").capture_client_uuid(), "cap-h1");
    }
    const auto queued = cases::media_outbox::read_all(*cases::media_outbox::dir());
    ASSERT_TRUE(queued);
    EXPECT_TRUE(queued->empty());
    EXPECT_TRUE(fs::is_empty(config_dir() / bk::kStagingDirName));
}

}  // namespace

namespace {

namespace m = cases::mirror;

// A package case filed under `problem`, with the status the package gives that problem.
cases::CaseDetail problem_case(std::string id, std::string problem, std::optional<std::string> status) {
    cases::CaseDetail d = package_case(std::move(id), {});
    d.problem_client_uuid = std::move(problem);
    d.problem_label = "noise";
    d.problem_status = std::move(status);
    return d;
}

// The status of the problem's row (none without a row) and where it came from.
std::pair<std::optional<std::string>, m::StatusOrigin> problem_state(const std::string& problem) {
    auto db = cases::cloud_env()->open_mirror();
    std::optional<std::string> status;
    auto st = m::Statement::prepare(*db, "SELECT status FROM problems WHERE client_uuid = ?1");
    if (st) {
        st->bind(1, problem);
        if (st->step().value_or(false)) status = st->opt_text(0).value_or(std::nullopt);
    }
    return {status, m::StatusOriginLookup(*db).of(problem)};
}

// Every statement run on the mirror connections the program opens while it lives, in order.
class MirrorStatements {
public:
    MirrorStatements() : saved_(cases::cloud_env()) {
        cases::CloudEnv env = *saved_;
        env.open_mirror = [open = saved_->open_mirror, this]() {
            auto c = open();
            if (c) sqlite3_trace_v2(c->handle(), SQLITE_TRACE_STMT, &MirrorStatements::seen, this);
            return c;
        };
        cases::set_cloud_env(std::move(env));
    }
    MirrorStatements(const MirrorStatements&) = delete;
    MirrorStatements& operator=(const MirrorStatements&) = delete;
    ~MirrorStatements() { cases::set_cloud_env(*saved_); }

    // Each statement that writes `table`, with the savepoints open around it.
    std::vector<std::pair<std::string, std::vector<std::string>>> writes_of(std::string_view table) const {
        std::lock_guard lock(mutex_);
        std::vector<std::pair<std::string, std::vector<std::string>>> out;
        std::vector<std::string> open;
        for (const std::string& sql : statements_) {
            if (sql.starts_with("SAVEPOINT ")) {
                open.push_back(sql.substr(10));
            } else if (sql.starts_with("RELEASE ")) {
                const auto at = std::ranges::find(open, sql.substr(8));
                open.erase(at, open.end());
            } else if (sql == "COMMIT" || sql == "ROLLBACK") {
                open.clear();
            } else if (sql.find(table) != std::string::npos &&
                       (sql.starts_with("INSERT") || sql.starts_with("UPDATE") || sql.starts_with("DELETE") ||
                        sql.starts_with("REPLACE"))) {
                out.emplace_back(sql, open);
            }
        }
        return out;
    }

private:
    static int seen(unsigned type, void* self, void* statement, void*) {
        const char* sql = type == SQLITE_TRACE_STMT ? sqlite3_sql(static_cast<sqlite3_stmt*>(statement)) : nullptr;
        if (sql == nullptr) return 0;
        auto* me = static_cast<MirrorStatements*>(self);
        std::lock_guard lock(me->mutex_);
        me->statements_.emplace_back(sql);
        return 0;
    }

    std::shared_ptr<const cases::CloudEnv> saved_;
    mutable std::mutex mutex_;
    std::vector<std::string> statements_;
};

// Where each problem's status came from after a merge: a problem the import files anew holds
// the status its case brought, recorded as a backup's over a record left for the same id, or
// the user's status (no record) where its case brought none; a problem already here keeps its
// status and record; a case that could not be written leaves neither row nor record.
TEST_F(Backup, AnImportRecordsTheStatusOfEachProblemItFilesAsTheBackups) {
    wipe();
    {
        auto db = cases::cloud_env()->open_mirror();
        const cases::CaseDetail here = problem_case("case-here", "p-kept", std::nullopt);
        ASSERT_TRUE(m::upsert_case_detail(*db, here));
        ASSERT_TRUE(m::upsert_case_rows(*db, here));
        for (const char* problem : {"p-kept", "p-none", "p-stale"}) {
            ASSERT_TRUE(m::record_status_origin_on(*db, problem, m::StatusOrigin::Cloud));
        }
        ASSERT_TRUE(db->exec("CREATE TRIGGER refuse BEFORE INSERT ON diagnostics WHEN NEW.client_uuid = 'case-refused'"
                             " BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }
    write_package_zip(dir_ / "p.zip", {problem_case("case-new", "p-new", "resolved"),
                                       problem_case("case-none", "p-none", std::nullopt),
                                       problem_case("case-stale", "p-stale", "open"),
                                       problem_case("case-kept", "p-kept", "resolved"),
                                       problem_case("case-refused", "p-refused", "resolved")});
    auto r = import(dir_ / "p.zip", bk::ImportMode::Merge);
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(r->cases, 4u);
    EXPECT_EQ(r->cases_failed, 1u);

    const struct {
        const char* problem;
        std::optional<std::string> status;
        m::StatusOrigin origin;
    } expected[] = {
        {"p-new", "resolved", m::StatusOrigin::Backup},
        {"p-none", "open", m::StatusOrigin::User},
        {"p-stale", "open", m::StatusOrigin::Backup},
        {"p-kept", "open", m::StatusOrigin::Cloud},
        {"p-refused", std::nullopt, m::StatusOrigin::User},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.problem);
        EXPECT_EQ(problem_state(e.problem), std::pair(e.status, e.origin));
    }
}

// A replace over a mirror of the previous release, which has no place for the records, files
// every problem with the status its case brought, recorded as a backup's. The records are
// written once the last case is in, outside the cases' savepoints, as an update or an insert:
// under a savepoint, or as an INSERT OR REPLACE (a statement journal of its own), SQLite copies
// every page a write changes into a journal first, encrypted, which made a replace of 2,000
// cases take a tenth longer than the same import without the records.
TEST_F(Backup, AReplaceWritesTheRecordsOfTheStatusesItBringsOutsideAnyJournal) {
    const cases::CaseDetail here = add_case(1, 1, false, "ABC1234");
    {
        auto db = cases::cloud_env()->open_mirror();
        ASSERT_TRUE(db->exec("DROP TABLE IF EXISTS problem_status_origin"));
    }
    std::vector<cases::CaseDetail> cases;
    for (int i = 0; i < 4; ++i) {
        const auto status = i == 3 ? std::nullopt : std::optional<std::string>("resolved");
        cases.push_back(problem_case(fmt::format("case-{}", i), fmt::format("p-{}", i), status));
    }
    write_package_zip(dir_ / "p.zip", cases);
    const MirrorStatements traced;
    auto r = import(dir_ / "p.zip", bk::ImportMode::Replace);
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(r->cases, 4u);

    const auto writes = traced.writes_of("problem_status_origin");
    EXPECT_GE(writes.size(), 3u);  // a record of each status brought
    for (const auto& [sql, savepoints] : writes) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(savepoints, std::vector<std::string>());
        EXPECT_FALSE(sql.starts_with("INSERT OR REPLACE") || sql.starts_with("REPLACE"));
    }
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(problem_state(fmt::format("p-{}", i)),
                  i == 3 ? std::pair(std::optional<std::string>("open"), m::StatusOrigin::User)
                         : std::pair(std::optional<std::string>("resolved"), m::StatusOrigin::Backup));
    }
    EXPECT_EQ(problem_state(*here.problem_client_uuid).first, std::nullopt);
}

}  // namespace
