// The mark of a cloud wipe under way and what a start does with one an earlier run left: the
// wipe runs again only in the window that drains, under local-only storage, with the case data
// it began on and a mirror that opens; a mark that is not to be taken up is dropped, one that
// merely cannot be taken up now is kept for a later start.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cases/mirror/data_generation.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/outbox_owner.hpp"
#include "cases/sync/wipe_mark.hpp"
#include "cases/sync/wipe_resume.hpp"
#include "cases/sync/wipe_take_back.hpp"
#include "cloud_fixture.hpp"
#include "settings/settings_file.hpp"
#include "settings/store.hpp"
#include "support/test_child.hpp"
#include "util/atomic_file.hpp"

namespace {

namespace sync = cases::sync;
using settings::CaseStorageMode;

class WipeResume : public cases_test::SettingsCloudTest {
protected:    static void mode(std::optional<CaseStorageMode> m) {
        settings::update([m](settings::Settings& s) { s.case_storage_mode = m; });
    }

};

TEST_F(WipeResume, AStartRunsTheWipeAgainOnlyWhenItShouldAndCan) {
    struct Row {
        const char* what;
        bool marked;
        std::optional<CaseStorageMode> mode;
        bool data_replaced;
        bool mirror_opens;
        bool resumes;
        bool mark_kept;
    };
    const Row rows[] = {
        {"no mark", false, CaseStorageMode::LocalOnly, false, true, false, false},
        {"cut off under local-only storage", true, CaseStorageMode::LocalOnly, false, true, true, true},
        {"the switch was never saved", true, CaseStorageMode::CloudSync, false, true, false, false},
        {"no mode chosen", true, std::nullopt, false, true, false, false},
        {"the case data here was replaced", true, CaseStorageMode::LocalOnly, true, true, false, false},
        {"the mirror does not open now", true, CaseStorageMode::LocalOnly, false, false, false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        if (r.marked) {
            ASSERT_TRUE(sync::mark_wipe_started());
        } else if (const auto mark = sync::read_wipe_mark()) {
            ASSERT_TRUE(sync::remove_wipe_mark_if(*mark));
        }
        mode(r.mode);
        if (!r.mirror_opens) {
            cases::CloudEnv env = *cases::cloud_env();
            env.open_mirror = [] { return std::optional<cases::mirror::MirrorConnection>(); };
            cases::set_cloud_env(std::move(env));
        }
        int asked = 0;
        EXPECT_EQ(sync::wipe_to_resume([&] {
                      ++asked;
                      return r.data_replaced;
                  }),
                  r.resumes);
        EXPECT_EQ(sync::wipe_marked(), r.mark_kept);
        // Whether the case data was replaced costs the data key's loading: asked only when a mark
        // is found, and before anything is done with it.
        EXPECT_EQ(asked, r.marked ? 1 : 0);
        install(true);
    }
}

// A mark stands for the case data it began on: a start drops it once other case data is here (a
// replace makes a new generation of it), or once the cases here can no longer be read (a new data
// key). The cloud copies its wipe was to delete may then be the only ones left: the deletions it
// queued go with the mark, and the user's own deletion stays. So also when the user had declined
// the wipe: a take-back would keep the deletions of cases no longer here as the user's own. A
// mark of the older form names no case data and stands by its presence alone.
TEST_F(WipeResume, AMarkStandsOnlyForTheCaseDataItBeganOn) {
    struct Row {
        const char* name;
        bool new_generation;  // else the data key was replaced
        bool declined;        // the user's choice was recorded, its take-back not run yet
    };
    const Row rows[] = {
        {"other case data", true, false},
        {"unreadable cases", false, false},
        {"other case data, the wipe declined", true, true},
        {"unreadable cases, the wipe declined", false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        mode(CaseStorageMode::LocalOnly);
        ASSERT_TRUE(sync::mark_wipe_started());
        EXPECT_TRUE(sync::wipe_to_resume({}));
        const auto wipe = sync::name_of_marked_wipe();
        ASSERT_TRUE(wipe);
        const sync::Tombstone wipes{sync::CaseRemoteOnlyTombstone{"c-wiped", "srv-wiped", *wipe}};
        const sync::Tombstone users{sync::VehicleTombstone{"veh-users"}};
        ASSERT_TRUE(sync::write_tombstone(wipes));
        ASSERT_TRUE(sync::write_tombstone(users));
        if (r.declined) {
            ASSERT_TRUE(sync::record_wipe_declined(sync::wipe_marks_written()));
        }
        if (r.new_generation) {
            auto db = cases::cloud_env()->open_mirror();
            ASSERT_TRUE(db);
            ASSERT_TRUE(cases::mirror::renew_case_data_generation_on(*db));
        }
        EXPECT_FALSE(sync::wipe_to_resume([&] { return !r.new_generation; }));
        EXPECT_FALSE(sync::wipe_marked());
        const auto queued = sync::load_tombstones(*sync::delete_outbox_dir());
        ASSERT_TRUE(queued);
        std::vector<std::string> left;
        for (const auto& e : *queued) left.push_back(e.tombstone.to_json());
        EXPECT_EQ(left, std::vector<std::string>{users.to_json()}) << "the wipe's deletion would take the last copy";
        for (const auto& e : *queued) std::filesystem::remove(e.path);
    }

    ASSERT_TRUE(util::write_file_atomic(*sync::wipe_mark_path(), "wipe\n"));
    EXPECT_TRUE(sync::wipe_to_resume({}));
}

// A user's choice of a storage mode is saved on a worker a moment after it was made: the save
// takes away a mark from before the choice, never that of a wipe the user started after it.
TEST_F(WipeResume, AChoiceTakesAwayOnlyAMarkFromBeforeIt) {
    ASSERT_TRUE(sync::mark_wipe_started());
    const uint64_t at_choice = sync::wipe_marks_written();
    ASSERT_TRUE(sync::apply_storage_choice_to_wipe(at_choice));
    EXPECT_FALSE(sync::wipe_marked());

    const uint64_t at_next_choice = sync::wipe_marks_written();
    ASSERT_TRUE(sync::mark_wipe_started());  // the wipe started after that choice
    ASSERT_TRUE(sync::apply_storage_choice_to_wipe(at_next_choice));
    EXPECT_TRUE(sync::wipe_marked());
}

// A second window finds the outbox lock held: it leaves the mark and the wipe to the first.
// The window is a process of its own, this test program run with the child test selected, as
// the outcome of a claim holds for the rest of a process.
constexpr const char* kSecondWindowVariable = "QRV_WIPE_SECOND_WINDOW";

// Exit code: 1 the wipe would run here, 2 the mark is still there.
TEST(WipeResumeChild, SecondWindow) {
    const char* folder = std::getenv(kSecondWindowVariable);
    if (folder == nullptr) GTEST_SKIP() << "runs only as the second window of the wipe resume test";
    settings::load_settings();
    (void)sync::claim_outboxes(folder);
    std::_Exit((sync::wipe_to_resume({}) ? 1 : 0) | (sync::wipe_marked() ? 2 : 0));
}

TEST_F(WipeResume, ASecondWindowLeavesTheMarkToTheWindowThatDrains) {
    ASSERT_TRUE(sync::mark_wipe_started());
    mode(CaseStorageMode::LocalOnly);
    settings::save_settings();
    const int fd = ::open((config_dir() / "outboxes.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    test_support::TestChild second("WipeResumeChild.SecondWindow", {{kSecondWindowVariable, config_dir().string()}});
    const auto ended = second.wait();
    ::close(fd);
    ASSERT_TRUE(ended) << ended.error();
    EXPECT_EQ(ended->code, 2);
    EXPECT_TRUE(sync::wipe_to_resume({})) << "the window that drains takes it up";
}

}  // namespace
