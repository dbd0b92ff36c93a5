// The numbers of adding the background video to the case: the upload estimate that decides the
// size question, the added length and rate, and the usage line's arguments.

#include <gtest/gtest.h>

#include "app/video/add_logic.hpp"
#include "app/video/upload_window.hpp"
#include "settings/format_size.hpp"

namespace app {
namespace {

// Checks three pure calculations against fixed numbers, with no window, file or network involved.
// The tests share no state, so they can run in any order.
TEST(VideoAdd, UploadEstimate) {
    struct Case {
        const char* name;
        VideoAddRequest request;
        uint64_t size;
        uint32_t frames;
        uint64_t estimate;
        bool asks;
    };
    // A clip's estimate is size times frames kept, divided by the frame count: 629'145'600 * 100 /
    // 1000 = 62'914'560. Both ends of a range count, so 0 to 99 is 100 frames.
    const Case cases[] = {
        {"whole at the threshold", VideoAddRequest::whole(), 52'428'800, 10, 52'428'800, false},
        {"whole one byte above", VideoAddRequest::whole(), 52'428'801, 10, 52'428'801, true},
        {"100 of 1000 frames", VideoAddRequest::clip(0, 99), 629'145'600, 1000, 62'914'560, true},
        {"50 of 1000 frames", VideoAddRequest::clip(0, 49), 629'145'600, 1000, 31'457'280, false},
        {"no frame count counts as 1", VideoAddRequest::clip(0, 1), 10, 0, 20, false},
        {"the product saturates", VideoAddRequest::clip(0, 3), UINT64_MAX, 4, UINT64_MAX / 4, true},
    };
    for (const Case& c : cases) {
        const uint64_t got = upload_estimate(c.request, c.size, c.frames);
        EXPECT_EQ(got, c.estimate) << c.name;
        // The comparison is strict: an estimate equal to the limit does not ask.
        EXPECT_EQ(got > kUploadAskBytes, c.asks) << c.name;
    }
}

TEST(VideoAdd, AddedLengthAndRate) {
    // Frames 10 to 59 are 50 frames, and 50 / 25 is 2 s; the total of 500 plays no part.
    const AddedTiming clip = added_timing(VideoAddRequest::clip(10, 59), 1.0 / 25.0, 500);
    EXPECT_EQ(clip.fps, 25u);
    EXPECT_EQ(clip.duration_ms, 2000u);
    const AddedTiming whole = added_timing(VideoAddRequest::whole(), 1.0 / 30.0, 300);
    EXPECT_EQ(whole.duration_ms, 10000u);
    // Without a frame duration the rate falls back to 1, so the three-frame clip below lasts 3000
    // ms.
    const AddedTiming no_player = added_timing(VideoAddRequest::whole(), std::nullopt, 0);
    EXPECT_EQ(no_player.fps, 1u);
    EXPECT_EQ(no_player.duration_ms, 0u);
    EXPECT_EQ(added_timing(VideoAddRequest::clip(0, 2), std::nullopt, 0).duration_ms, 3000u);
}

TEST(VideoAdd, UsageLineOnlyWithUsageAndQuota) {
    const auto usage = upload_usage(1'073'741'824, 10'737'418'240, 62'914'560);
    ASSERT_TRUE(usage);
    EXPECT_EQ(usage->after, util::format_size(1'136'656'384));
    EXPECT_FALSE(upload_usage(std::nullopt, 100, 1));
    EXPECT_FALSE(upload_usage(1, std::nullopt, 1));
    EXPECT_FALSE(upload_usage(1, 0, 1));
    // The sum stops at UINT64_MAX instead of wrapping, and usage above the quota still gives a
    // line.
    EXPECT_EQ(upload_usage(UINT64_MAX, 1, 5)->after, util::format_size(UINT64_MAX));
}

}  // namespace
}  // namespace app
