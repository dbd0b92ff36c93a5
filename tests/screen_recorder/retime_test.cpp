/*
 * Checks retime_mp4, which stretches a finished MP4 over all its frame slots when fewer frames
 * were written. Most tests assemble a small file from hand-made boxes, run the function on it and
 * read the header fields back from disk. Movie and track durations grow by slots / written while
 * the media timescale shrinks by the same ratio, so times counted in its ticks last longer without
 * being rewritten. The readers take find_type's result as the start of a box, hence the 8 added
 * for its header.
 */
#include "screen-recorder/src/retime.hpp"

#include <gtest/gtest.h>

#include "mp4_boxes.hpp"
#include "support/temp_dir.hpp"

namespace screen_recorder {
namespace {

using namespace screen_recorder::testing;

class Retime : public ::testing::Test {
protected:
    test_support::TempDir dir_;
    // Initialised from dir_, so it has to stay declared after it.
    std::filesystem::path path_ = dir_ / "rec.mp4";
};

Bytes ftyp() { return box("ftyp", Bytes{'i', 's', 'o', 'm', 0, 0, 2, 0}); }
Bytes mdat(size_t n) { return box("mdat", Bytes(n, 0xAB)); }
Bytes trak(const Bytes& tk, const Bytes& md) { return box("trak", cat({tk, box("mdia", cat({md, hdlr()}))})); }

// Header offsets of the values retime rewrites.
uint64_t mvhd_v0_duration(const Bytes& f) { return get_be(f, find_type(f, "mvhd") + 8 + 16, 4); }
// In version 0 the duration follows 20 bytes of payload: version and flags, two times, the track
// id and a reserved word, 4 bytes each. A later track is read by passing its offset as from.
uint64_t tkhd_v0_duration(const Bytes& f, size_t from = 0) { return get_be(f, find_type(f, "tkhd", from) + 8 + 20, 4); }
uint64_t mdhd_v0_timescale(const Bytes& f, size_t from = 0) { return get_be(f, find_type(f, "mdhd", from) + 8 + 12, 4); }

TEST_F(Retime, ScalesDurationsUpAndTimescalesDown) {
    struct Case {
        const char* name;
        uint64_t slots, written;
        uint64_t mvhd_dur, tkhd_dur;
        uint32_t timescale;
        uint64_t want_mvhd, want_tkhd;
        uint32_t want_timescale;
    };
    // In the first row 6667 × 300 / 200 = 10000.5 is cut to 10000, and 90000 × 200 / 300 gives
    // 60000. In the second, three times the duration exceeds 32 bits, so the field is held at its
    // maximum. In the third, 600 / 1000 would be cut to 0, so the result is raised to 1.
    const Case cases[] = {
        {"300 slots, 200 written", 300, 200, 6'667, 6'667, 90'000, 10'000, 10'000, 60'000},
        {"32-bit duration saturates", 3, 1, 0x8000'0000, 0xFFFF'0000, 90'000, 0xFFFF'FFFF, 0xFFFF'FFFF, 30'000},
        {"timescale never becomes 0", 1'000, 1, 1'000, 1'000, 600, 1'000'000, 1'000'000, 1},
    };
    for (const auto& c : cases) {
        write_file(path_, cat({ftyp(), mdat(64), box("moov", cat({mvhd(0, c.mvhd_dur), trak(tkhd(0, c.tkhd_dur), mdhd(0, c.timescale, 500))}))}));
        ASSERT_TRUE(retime_mp4(path_, c.slots, c.written)) << c.name;
        const Bytes f = read_file(path_);
        EXPECT_EQ(mvhd_v0_duration(f), c.want_mvhd) << c.name;
        EXPECT_EQ(tkhd_v0_duration(f), c.want_tkhd) << c.name;
        EXPECT_EQ(mdhd_v0_timescale(f), c.want_timescale) << c.name;
        // 500 ticks at 60000 per second already last 1.5 times as long as at 90000; scaling this
        // field as well would apply the ratio twice.
        EXPECT_EQ(get_be(f, find_type(f, "mdhd") + 8 + 16, 4), 500u) << c.name << ": mdhd duration unchanged";
    }
}

TEST_F(Retime, NothingSkippedLeavesTheFileUnopened) {
    // The file does not even exist: equal counts must not touch it.
    EXPECT_TRUE(retime_mp4(dir_ / "missing.mp4", 300, 300));
    // More frames written than slots also counts as nothing to stretch: the function does not
    // shorten a recording.
    EXPECT_TRUE(retime_mp4(dir_ / "missing.mp4", 10, 12));
}

TEST_F(Retime, Version1BoxesUse64BitDurations) {
    write_file(path_, cat({ftyp(), box("moov", cat({mvhd(1, uint64_t{1} << 40), trak(tkhd(1, 6'667), mdhd(1, 90'000, 9))}))}));
    ASSERT_TRUE(retime_mp4(path_, 300, 200));
    const Bytes f = read_file(path_);
    // Version 1 stores the creation and modification times in 8 bytes each, which moves the mvhd
    // duration from payload offset 16 to 24. Since 2^40 needs more than 32 bits, a 4-byte read or
    // write would lose it.
    EXPECT_EQ(get_be(f, find_type(f, "mvhd") + 8 + 24, 8), (uint64_t{1} << 40) * 3 / 2);
    EXPECT_EQ(get_be(f, find_type(f, "tkhd") + 8 + 28, 8), 10'000u);
    EXPECT_EQ(get_be(f, find_type(f, "mdhd") + 8 + 20, 4), 60'000u);
}

TEST_F(Retime, FindsMoovAfterA64BitSizedMdat) {
    // Here moov is reached only if the walk takes the length of mdat from its 64-bit size field.
    write_file(path_, cat({ftyp(), large_box("mdat", Bytes(100'000, 0x6D)), box("moov", cat({mvhd(0, 6'667), trak(tkhd(0, 6'667), mdhd(0, 90'000, 9))}))}));
    ASSERT_TRUE(retime_mp4(path_, 300, 200));
    const Bytes f = read_file(path_);
    EXPECT_EQ(mdhd_v0_timescale(f), 60'000u);
    EXPECT_EQ(mvhd_v0_duration(f), 10'000u);
}

TEST_F(Retime, AdjustsEveryTrakAndToleratesMissingBoxes) {
    // Two full tracks, then one without mdia (only its tkhd changes); no mvhd at all.
    const Bytes t1 = trak(tkhd(0, 3'000), mdhd(0, 90'000, 9));
    const Bytes t2 = trak(tkhd(0, 6'000), mdhd(0, 30'000, 9));
    const Bytes t3 = box("trak", tkhd(0, 9'000));
    write_file(path_, cat({ftyp(), box("moov", cat({t1, t2, t3})), mdat(16)}));
    ASSERT_TRUE(retime_mp4(path_, 300, 200));
    const Bytes f = read_file(path_);
    // The 8 steps past the header of the trak just found; without it the search would return the
    // same box again.
    const size_t second = find_type(f, "trak", find_type(f, "trak") + 8);
    const size_t third = find_type(f, "trak", second + 8);
    EXPECT_EQ(tkhd_v0_duration(f), 4'500u);
    EXPECT_EQ(mdhd_v0_timescale(f), 60'000u);
    EXPECT_EQ(tkhd_v0_duration(f, second), 9'000u);
    EXPECT_EQ(mdhd_v0_timescale(f, second), 20'000u);
    EXPECT_EQ(tkhd_v0_duration(f, third), 13'500u);
}

TEST_F(Retime, ReportsMissingBoxesAndBrokenSizes) {
    struct Case {
        const char* name;
        Bytes file;
        const char* error;  // display text; nullptr: an io error
    };
    const Case cases[] = {
        {"no moov", cat({ftyp(), mdat(32)}), "retime: moov não encontrado no MP4"},
        {"shorter than a box header", Bytes{0, 0, 0}, "retime: moov não encontrado no MP4"},
        {"moov without trak", cat({ftyp(), box("moov", mvhd(0, 100))}), "retime: nenhum mdhd encontrado para ajustar"},
        {"trak without mdhd", cat({box("moov", cat({mvhd(0, 100), box("trak", cat({tkhd(0, 9), box("mdia", hdlr())}))}))}),
         "retime: nenhum mdhd encontrado para ajustar"},
        {"moov payload under 8 bytes", cat({ftyp(), box("moov", Bytes(4, 0))}), "retime: nenhum mdhd encontrado para ajustar"},
        {"moov size points past the end", [] {
             Bytes b = cat({ftyp(), box("moov", mvhd(0, 100))});
             b[find_type(b, "moov") + 2] += 1;  // 256 bytes more than the file holds
             return b;
         }(),
         nullptr},
        // Inside moov: a 16-byte free box, then a trak whose 64-bit size is 0xFFFFFFFFFFFFFFF0.
        // Its end wrapped around and the walk over moov's children never finished.
        {"trak size wrapping past moov's end", [] {
             // With moov at offset 0 its payload starts at 8, and the 16-byte free box puts trak
             // at 24. Then 24 + 0xFFFFFFFFFFFFFFF0 wraps to 8, which is the free box again, so an
             // unchecked sum would lead round the same two boxes for ever.
             Bytes free_box = box("free", Bytes(8, 0));
             Bytes huge_trak;
             // A 32-bit size of 1 says that the real size follows the type as 64 bits.
             put_be(huge_trak, 1, 4);
             huge_trak.insert(huge_trak.end(), {'t', 'r', 'a', 'k'});
             put_be(huge_trak, 0xFFFFFFFFFFFFFFF0ull, 8);
             huge_trak.resize(huge_trak.size() + 28, 0);
             Bytes f = box("moov", cat({free_box, huge_trak}));
             // Added once moov's size is set, so these bytes lie after moov, not in it.
             f.resize(f.size() + 16, 0);
             return f;
         }(),
         nullptr},
        {"box smaller than its header", cat({box("moov", cat({Bytes{0, 0, 0, 4, 't', 'r', 'a', 'k'}, Bytes(8, 0)}))}),
         nullptr},
    };
    for (const auto& c : cases) {
        write_file(path_, c.file);
        auto r = retime_mp4(path_, 300, 200);
        ASSERT_FALSE(r) << c.name;
        if (c.error) {
            EXPECT_EQ(r.error().display(), c.error) << c.name;
        } else {
            EXPECT_EQ(r.error().kind, RecorderError::Kind::Io) << c.name << ": " << r.error().display();
        }
    }
    // Unequal counts make the function open the file, so here, unlike with equal counts, a missing
    // file is an error.
    auto missing = retime_mp4(dir_ / "missing.mp4", 300, 200);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, RecorderError::Kind::Io);
}

}  // namespace
}  // namespace screen_recorder
