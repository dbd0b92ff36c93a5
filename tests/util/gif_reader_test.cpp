// The frame lookup of the engine animation: firing-order offsets, the base frame of an angle
// and the strip of all cylinders.

#include <gtest/gtest.h>

#include "gif_fixture.hpp"
#include "util/gif_reader.hpp"

namespace {

using namespace util::gif_reader;

SharedStore numbered(uint32_t count, uint8_t tag) {
    return std::make_shared<const FrameStore>(gif_fixture::numbered_store(count, 2, 1, tag));
}

GifReader reader(uint32_t cylinders, std::string_view order, uint32_t reference, uint32_t frames = 720) {
    auto r = GifReader::from_stores(numbered(frames, 1), numbered(frames, 2), cylinders, order, reference);
    EXPECT_TRUE(r);
    return std::move(*r);
}

TEST(GifReaderOffsets, FollowTheFiringOrder) {
    struct Case {
        const char* name;
        uint32_t cylinders;
        const char* order;
        std::vector<uint32_t> offsets;
    };
    const std::vector<Case> cases = {
        {"four, 1-3-4-2", 4, "1, 3, 4, 2", {180, 540, 360}},
        {"six", 6, "1, 5, 3, 6, 2, 4", {240, 480, 120, 600, 360}},
        {"one cylinder", 1, "1", {}},
        {"zero cylinders", 0, "", {}},
        {"digit above the count ignored", 4, "1, 9, 2", {360, 0, 0}},
        {"cylinder missing keeps 0", 3, "1, 2", {480, 0}},
        // Hyphens are entries of value 0, so the real cylinders' positions double.
        {"hyphens", 4, "1-3-4-2", {0, 360, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(phase_offsets(c.cylinders, c.order, 720), c.offsets) << c.name;
    }
}

TEST(GifReaderLookup, BaseIndexOfAngles) {
    const GifReader r = reader(1, "", 1);
    struct Case {
        int32_t angle;
        uint32_t base;
    };
    for (const Case c : {Case{0, 0}, Case{720, 0}, Case{-1, 718}, Case{719, 718}, Case{360, 360}, Case{1, 1},
                         Case{-720, 0}, Case{INT32_MIN, r.base_index(INT32_MIN % 720 + 720)}}) {
        EXPECT_EQ(r.base_index(c.angle), c.base) << c.angle;
    }
    EXPECT_EQ(reader(1, "", 1, 10).base_index(719), 9u);
}

TEST(GifReaderLookup, SingleCylinderIsTheMainFrameAlone) {
    for (const uint32_t n : {0u, 1u}) {
        GifReader r = reader(n, "1, 2", 5);
        EXPECT_EQ(r.cylinders(), 1u);
        EXPECT_EQ(r.reference_cylinder(), 1u);
        const auto img = frame_for_angle(r, 100);
        ASSERT_TRUE(img);
        EXPECT_EQ(img->width, 2u);
        EXPECT_EQ(gif_fixture::frame_at(*img, 0, 0), 100u);
        EXPECT_EQ(img->bytes[2], 1u) << "from the main store";
    }
}

TEST(GifReaderLookup, StripShiftsEachCellAndTheReferenceShowsTheBase) {
    struct Case {
        uint32_t reference;
        std::array<uint32_t, 4> cells;  // frame shown by cylinders 1..4 at angle 100
    };
    // Offsets 180, 540, 360 for cylinders 2, 3, 4 (1-3-4-2).
    for (const Case c : {Case{1, {100, 280, 640, 460}}, Case{3, {280, 460, 100, 640}}, Case{0, {100, 280, 640, 460}},
                         Case{9, {460, 640, 280, 100}}}) {
        GifReader r = reader(4, "1, 3, 4, 2", c.reference);
        const auto img = frame_for_angle(r, 100);
        ASSERT_TRUE(img);
        ASSERT_EQ(img->width, 8u);
        for (uint32_t k = 0; k < 4; ++k) {
            EXPECT_EQ(gif_fixture::frame_at(*img, 2 * k, 0), c.cells[k]) << "ref " << c.reference << " cyl " << k + 1;
            EXPECT_EQ(img->bytes[(2 * k) * 4 + 2], k == 0 ? 1 : 2) << "cylinder 1 from the main store";
        }
    }
}

TEST(GifReaderLookup, RepeatedBaseReturnsTheCachedImageAndFailureKeepsIt) {
    auto main = std::make_shared<FrameStore>(gif_fixture::numbered_store(720, 2, 1, 1));
    auto r = GifReader::from_stores(main, numbered(720, 2), 2, "1, 2", 1);
    ASSERT_TRUE(r);
    const auto first = frame_for_angle(*r, 10);
    ASSERT_TRUE(first);
    // Break the frame: a repeated angle still answers from the last image.
    main->frames[10] = {0};
    EXPECT_EQ(frame_for_angle(*r, 10), first);
    EXPECT_EQ(frame_for_angle(*r, 730), first) << "same base";
    main->frames[11] = {0};
    EXPECT_FALSE(frame_for_angle(*r, 11)) << "a frame that does not decompress";
    EXPECT_EQ(frame_for_angle(*r, 10), first) << "the slot kept the last good image";
}

TEST(GifReaderLookup, NoReaderWithoutFrames) {
    EXPECT_FALSE(GifReader::from_stores(nullptr, numbered(3, 0), 1, "", 1));
    EXPECT_FALSE(GifReader::from_stores(numbered(3, 0), std::make_shared<const FrameStore>(), 1, "", 1));
}

}  // namespace
