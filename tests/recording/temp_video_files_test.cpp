// A temporary video that a job still reads outlives its player's close: the deletion waits for
// the last hold.

#include <gtest/gtest.h>

#include <fstream>

#include "recording/temp_video_files.hpp"
#include "support/temp_dir.hpp"

namespace recording {
namespace {

TEST(TempVideoFiles, AHeldFileIsDeletedWhenTheLastHoldEnds) {
    test_support::TempDir dir;
    const auto file = dir / "recording.mp4";
    std::ofstream(file) << "video";
    register_temp_video_file(file);
    {
        TempVideoHold first(file);
        TempVideoHold second(file);
        EXPECT_FALSE(take_temp_video_file(file));  // held: the player's close leaves it
        first = TempVideoHold{};
        EXPECT_TRUE(std::filesystem::exists(file));
    }
    EXPECT_FALSE(std::filesystem::exists(file));

    // Without a close, ending the hold deletes nothing; the close afterwards may.
    const auto kept = dir / "kept.mp4";
    std::ofstream(kept) << "video";
    register_temp_video_file(kept);
    { TempVideoHold hold(kept); }
    EXPECT_TRUE(std::filesystem::exists(kept));
    EXPECT_TRUE(take_temp_video_file(kept));
}

}  // namespace
}  // namespace recording
