// Decisions of the sync that a storage choice made in another window reaches: the window that
// decides loaded cloud storage, and the other window saved local-only storage since. The look at
// an unfinished wipe (a start's, or a take-over's) runs the wipe that the other window's switch
// began instead of declining it; the queueing of cases marked for a later push keeps them here.
// The other window is this test program run again with a child test selected.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cases/mirror/case_details.hpp"
#include "cases/mirror/case_rows.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/remote_wipe.hpp"
#include "cases/sync/restore_queue.hpp"
#include "cases/sync/wipe_mark.hpp"
#include "cases/sync/wipe_resume.hpp"
#include "cloud_fixture.hpp"
#include "settings/settings_file.hpp"
#include "settings/storage_mode.hpp"
#include "settings/store.hpp"
#include "settings/store_operations.hpp"
#include "support/crash_child_env.hpp"
#include "support/test_child.hpp"
#include "synced_cases.hpp"

namespace {

namespace sync = cases::sync;
using settings::CaseStorageMode;

constexpr const char* kChoiceVariable = "QRV_MODE_ELSEWHERE";  // "local" or "wipe"
constexpr const char* kKeyVariable = "QRV_MODE_ELSEWHERE_KEY";  // the data key, as hex

// The other window. "local": the user chooses local-only storage in the settings. "wipe": the user
// chooses it with the cloud copies deleted, and the window is closed while the wipe runs: the
// wipe job's first steps for the switch (the mark written, the mode saved), and no more.
// Exit codes: 10 no mark written, 11 the file does not hold local-only storage.
TEST(ModeChosenElsewhereChild, Window) {
    const char* choice = std::getenv(kChoiceVariable);
    if (choice == nullptr) GTEST_SKIP() << "runs only as the other window of the storage choice tests";
    settings::load_settings();
    if (std::string_view(choice) == "wipe") {
        cases::set_cloud_env(test_support::keyed_cloud_env(test_support::key_from_hex(std::getenv(kKeyVariable))));
        if (!sync::mark_wipe_started()) std::_Exit(10);
        settings::set_local_only_mode();
        settings::save_settings();
    } else {
        settings::save_case_storage_mode(CaseStorageMode::LocalOnly);
    }
    const auto dir = settings::config_dir();
    const auto saved = dir ? settings::read_settings_file(*dir / "settings.json") : util::fail("no folder");
    std::_Exit(saved && saved->case_storage_mode == CaseStorageMode::LocalOnly ? 0 : 11);
}

class ModeChosenElsewhere : public cases_test::SettingsCloudTest {
protected:
    // This window starts with cloud storage saved.
    static void start_with_the_cloud() {
        settings::update([](settings::Settings& s) { s.case_storage_mode = CaseStorageMode::CloudSync; });
        settings::save_settings();
        settings::load_settings();
    }
    // The other window makes its choice (`choice`, as the child test takes it) and ends.
    void choose_in_another_window(const char* choice) {
        test_support::TestChild other("ModeChosenElsewhereChild.Window",
                                      {{kChoiceVariable, choice}, {kKeyVariable, test_support::key_hex(key_)}});
        ASSERT_TRUE(other.started()) << other.started().error();
        const auto ended = other.wait();
        ASSERT_TRUE(ended) << ended.error();
        ASSERT_TRUE(ended->exited_normally() && ended->code == 0) << "code " << ended->code;
    }
    [[nodiscard]] size_t posts_of_cases() const {
        size_t n = 0;
        for (const auto& r : cloud_.requests()) n += r.method == "POST" && r.target.starts_with("/cases");
        return n;
    }

};

// The window that drains (this one) looks at the mark the other window's wipe left: the wipe the
// user chose runs again, and deletes the cloud's copies; nothing of it is declined.
TEST_F(ModeChosenElsewhere, TheLookAtAnUnfinishedWipeRunsTheWipeChosenInTheOtherWindow) {
    ASSERT_NO_FATAL_FAILURE(cases_test::put_synced_cases(cloud_, 1));
    start_with_the_cloud();
    ASSERT_NO_FATAL_FAILURE(choose_in_another_window("wipe"));

    EXPECT_TRUE(sync::wipe_to_resume({})) << "the wipe the user chose was declined";
    const auto mark = sync::read_wipe_mark();
    ASSERT_TRUE(mark) << "the mark was removed";
    EXPECT_FALSE(mark->declined);
    (void)sync::wipe_remote();
    EXPECT_FALSE(cloud_.has_case_detail(cases_test::server_id(0))) << "the cloud copy stays";
    EXPECT_EQ(settings::case_storage_mode_now(), CaseStorageMode::LocalOnly);
}

// A case marked for a later push (the cloud could not tell about its restored problem when it
// was to go) is not queued once the other window chose local-only storage: it stays here, local,
// and its mark goes; the cloud hears nothing of it.
TEST_F(ModeChosenElsewhere, CasesMarkedForALaterPushStayHereAfterLocalOnlyWasChosen) {
    constexpr const char* kCase = "restored-1";
    start_with_the_cloud();
    cases::CaseDetail d;
    d.client_uuid = kCase;
    d.status = "saved";
    d.plate = "ABC1D23";
    {
        auto db = cases::cloud_env()->open_mirror();
        ASSERT_TRUE(db);
        ASSERT_TRUE(cases::mirror::upsert_case_detail(*db, d));
        ASSERT_TRUE(cases::mirror::upsert_case_rows(*db, d));
    }
    sync::mark_cases_for_a_later_push(std::vector<std::string>{kCase});
    ASSERT_EQ(sync::cases_marked_to_queue(), std::vector<std::string>{kCase});
    ASSERT_NO_FATAL_FAILURE(choose_in_another_window("local"));

    EXPECT_EQ(sync::queue_marked_cases(), 0u);
    EXPECT_FALSE(sync::has_queued_case(kCase));
    EXPECT_TRUE(sync::cases_marked_to_queue().empty());
    EXPECT_EQ(posts_of_cases(), 0u);
    auto db = cases::cloud_env()->open_mirror();
    ASSERT_TRUE(db);
    EXPECT_EQ(cases::mirror::case_external_id_on(*db, kCase), std::nullopt);
}

}  // namespace
