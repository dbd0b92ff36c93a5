// A hold on a case's media is seen by every process over the configuration folder, and ends with
// its process: a save killed while it holds the case holds nothing afterwards, and leaves no file
// behind once a look finds it so; the media drain passes over held media and gives them a pass of
// their own once the hold is gone, however it went. The holding process is this test program, run
// again with the child test selected.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "cases/cloud_fixture.hpp"
#include "cases/config_folder.hpp"
#include "cases/media/outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/media_drain.hpp"
#include "cases/sync/media_hold.hpp"
#include "support/deadline.hpp"
#include "support/private_home.hpp"
#include "support/test_child.hpp"

namespace {

namespace fs = std::filesystem;
namespace sync = cases::sync;

constexpr const char* kMarkVariable = "QRV_MEDIA_HOLD_MARK";  // the file the child makes once it holds
constexpr const char* kCaseVariable = "QRV_MEDIA_HOLD_CASE";  // the case it holds, when not kCase
// A file whose coming makes the child let go of its hold, and live on without running anything.
constexpr const char* kReleaseVariable = "QRV_MEDIA_HOLD_RELEASE";
constexpr const char* kCase = "case-held-by-another-window";

// The other window: holds the case until it is killed, or until the release file comes.
TEST(MediaHoldChild, HoldsUntilKilled) {
    const char* mark = std::getenv(kMarkVariable);
    if (mark == nullptr) GTEST_SKIP() << "runs only as the holding process of the media hold test";
    const char* held_case = std::getenv(kCaseVariable);
    sync::CaseMediaHoldAllWindows hold(held_case != nullptr ? held_case : kCase);
    if (!fs::create_directory(mark)) std::_Exit(10);
    if (const char* release = std::getenv(kReleaseVariable)) {
        if (!test_support::wait_until([&] { return fs::exists(release); }, test_support::kRunLimit)) std::_Exit(11);
        hold.release();
    }
    for (;;) ::pause();
}

[[nodiscard]] size_t files_in(const fs::path& dir) {
    std::error_code ec;
    size_t n = 0;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n;
}

TEST(CaseMediaHoldAllWindows, IsSeenByOtherProcessesAndEndsWithItsProcess) {
    struct Row {
        const char* name;
        bool held_here_too;  // this process holds the case as well
    };
    for (const Row& row : {Row{"held only by the killed process", false}, Row{"held here as well", true}}) {
        SCOPED_TRACE(row.name);
        const test_support::PrivateHome home;
        const fs::path holds = *cases::config_folder() / sync::kCaseMediaHoldsDir;
        const fs::path mark = home / "holding";
        test_support::TestChild child("MediaHoldChild.HoldsUntilKilled", {{kMarkVariable, mark.string()}});
        ASSERT_TRUE(child.started()) << child.started().error();
        ASSERT_TRUE(test_support::wait_until([&] { return fs::exists(mark) || !child.running(); }) && fs::exists(mark))
            << "the child did not take its hold";
        EXPECT_TRUE(sync::case_media_held_in_any_window(kCase)) << "a hold of another process is not seen here";
        EXPECT_FALSE(sync::case_media_held_in_any_window("another-case"));

        std::optional<sync::CaseMediaHoldAllWindows> here;
        if (row.held_here_too) here.emplace(kCase);
        ASSERT_TRUE(child.kill());
        EXPECT_EQ(sync::case_media_held_in_any_window(kCase), row.held_here_too);
        here.reset();
        EXPECT_FALSE(sync::case_media_held_in_any_window(kCase)) << "the killed process still holds the case";
        EXPECT_EQ(files_in(holds), 0u) << "the killed holder's file stays";
    }
}

// Holds of one process on one case: the case is held until the last of them ends, whichever
// ends first and however it is handed on.
TEST(CaseMediaHoldAllWindows, HoldsOnOneCaseEndWithTheLast) {
    const test_support::PrivateHome home;
    std::optional<sync::CaseMediaHoldAllWindows> save(std::in_place, kCase);
    sync::CaseMediaHoldAllWindows clip(kCase);
    sync::CaseMediaHoldAllWindows moved(std::move(clip));
    clip.release();
    EXPECT_TRUE(sync::case_media_held_in_any_window(kCase)) << "a moved-from hold ended the hold it handed on";
    save.reset();
    EXPECT_TRUE(sync::case_media_held_in_any_window(kCase)) << "the end of one hold ended another on the same case";
    moved = sync::CaseMediaHoldAllWindows("another-case");
    EXPECT_FALSE(sync::case_media_held_in_any_window(kCase));
    EXPECT_TRUE(sync::case_media_held_in_any_window("another-case"));
    moved.release();
    EXPECT_FALSE(sync::case_media_held_in_any_window("another-case"));
    EXPECT_EQ(files_in(*cases::config_folder() / sync::kCaseMediaHoldsDir), 0u);
}

// A picture waits for a case that another window holds: the drain's pass leaves it, and it goes
// without any save, start or network change once the hold is gone, whether the holding window
// was killed or let go without running a drain.
class MediaHeldElsewhere : public cases_test::CloudTest {};

TEST_F(MediaHeldElsewhere, GetsAPassOnceTheHoldIsGone) {
    struct Row {
        const char* name;
        bool killed;  // else the holder lets go and lives on
    };
    for (const Row& row : {Row{"killed", true}, Row{"let go", false}}) {
        SCOPED_TRACE(row.name);
        const std::string held = std::string("case-") + (row.killed ? "killed" : "let-go");
        const std::string picture = "picture-of-" + held;
        sync::mark_case_delivered(held, "srv-" + held);
        const auto outbox = cases::media_outbox::dir();
        ASSERT_TRUE(outbox) << outbox.error();
        ASSERT_TRUE(cases::media_outbox::stage(*outbox, {picture, held, "capture", "screenshot", "image/png", {}},
                                               std::vector<uint8_t>(64, 5)));

        const fs::path mark = home_ / (held + "-holding");
        const fs::path release = home_ / (held + "-release");
        test_support::ChildVariables variables{{kMarkVariable, mark.string()}, {kCaseVariable, held}};
        if (!row.killed) variables.emplace_back(kReleaseVariable, release.string());
        test_support::TestChild child("MediaHoldChild.HoldsUntilKilled", variables);
        ASSERT_TRUE(child.started()) << child.started().error();
        ASSERT_TRUE(test_support::wait_until([&] { return fs::exists(mark) || !child.running(); }) && fs::exists(mark))
            << "the child did not take its hold";

        const size_t requests = cloud_.request_count();
        sync::drain_media_outbox();
        EXPECT_EQ(cloud_.request_count(), requests) << "a held picture was sent";
        if (row.killed) ASSERT_TRUE(child.kill());
        else fs::create_directory(release);
        EXPECT_TRUE(test_support::wait_until(
            [&] { return cloud_.media_bytes(picture).has_value() && cases::media_outbox::pending_count() == 0; }))
            << "the picture waits for something else to start a pass";
        if (!row.killed) {
            EXPECT_TRUE(child.running());
        }
    }
}

}  // namespace
