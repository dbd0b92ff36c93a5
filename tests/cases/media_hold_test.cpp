// A hold on a case's media is seen by every process over the configuration folder, and ends with
// its process: a save killed while it holds the case holds nothing afterwards, and leaves no file
// behind once a look finds it so. The holding process is this test program, run again with the
// child test selected.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "cases/config_folder.hpp"
#include "cases/sync/media_hold.hpp"
#include "support/deadline.hpp"
#include "support/private_home.hpp"
#include "support/test_child.hpp"

namespace {

namespace fs = std::filesystem;
namespace sync = cases::sync;

constexpr const char* kMarkVariable = "QRV_MEDIA_HOLD_MARK";  // the file the child makes once it holds
constexpr const char* kCase = "case-held-by-another-window";

// The other window: holds the case until it is killed.
TEST(MediaHoldChild, HoldsUntilKilled) {
    const char* mark = std::getenv(kMarkVariable);
    if (mark == nullptr) GTEST_SKIP() << "runs only as the holding process of the media hold test";
    const sync::CaseMediaHold hold(kCase);
    if (!fs::create_directory(mark)) std::_Exit(10);
    for (;;) ::pause();
}

[[nodiscard]] size_t files_in(const fs::path& dir) {
    std::error_code ec;
    size_t n = 0;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n;
}

TEST(CaseMediaHold, IsSeenByOtherProcessesAndEndsWithItsProcess) {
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
        EXPECT_TRUE(sync::case_media_held(kCase)) << "a hold of another process is not seen here";
        EXPECT_FALSE(sync::case_media_held("another-case"));

        std::optional<sync::CaseMediaHold> here;
        if (row.held_here_too) here.emplace(kCase);
        ASSERT_TRUE(child.kill());
        EXPECT_EQ(sync::case_media_held(kCase), row.held_here_too);
        here.reset();
        EXPECT_FALSE(sync::case_media_held(kCase)) << "the killed process still holds the case";
        EXPECT_EQ(files_in(holds), 0u) << "the killed holder's file stays";
    }
}

// Holds of one process on one case: the case is held until the last of them ends, whichever
// ends first and however it is handed on.
TEST(CaseMediaHold, HoldsOnOneCaseEndWithTheLast) {
    const test_support::PrivateHome home;
    std::optional<sync::CaseMediaHold> save(std::in_place, kCase);
    sync::CaseMediaHold clip(kCase);
    sync::CaseMediaHold moved(std::move(clip));
    clip.release();
    EXPECT_TRUE(sync::case_media_held(kCase)) << "a moved-from hold ended the hold it handed on";
    save.reset();
    EXPECT_TRUE(sync::case_media_held(kCase)) << "the end of one hold ended another on the same case";
    moved = sync::CaseMediaHold("another-case");
    EXPECT_FALSE(sync::case_media_held(kCase));
    EXPECT_TRUE(sync::case_media_held("another-case"));
    moved.release();
    EXPECT_FALSE(sync::case_media_held("another-case"));
    EXPECT_EQ(files_in(*cases::config_folder() / sync::kCaseMediaHoldsDir), 0u);
}

}  // namespace
