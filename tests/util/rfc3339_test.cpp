/*
 * Tests the path from RFC 3339 text to a UTC instant and back. parse_rfc3339 applies the offset
 * and yields whole seconds since 1970 plus nanoseconds, format_rfc3339 writes that instant with a
 * Z, and UtcDateTime converts to and from the system clock. Nanoseconds count forward from the
 * second even before 1970, and the ordering and clock conversions depend on that.
 */
#include "util/rfc3339.hpp"

#include <gtest/gtest.h>

namespace {

using util::UtcDateTime;

TEST(Rfc3339, ParsesAndNormalisesToUtc) {
    struct Case {
        const char* text;
        int64_t seconds;
        uint32_t nanos;
        // The formatter's output, which differs from the input text wherever an offset, a leap
        // second or the fraction's width is normalised.
        const char* formatted;
    };
    // A local time is turned into UTC by subtracting its offset: 16:39:57-08:00 becomes 00:39:57
    // on the next day. Second 60 counts as the first second of the next minute, so 23:59:60 on 31
    // December 1990 gives 662688000, midnight of 1 January. Before 1970 the seconds round down:
    // one nanosecond before the epoch is -1 s plus 999999999 ns.
    const Case cases[] = {
        // The examples of RFC 3339 section 5.8.
        {"1985-04-12T23:20:50.52Z", 482196050, 520000000, "1985-04-12T23:20:50.520Z"},
        {"1996-12-19T16:39:57-08:00", 851042397, 0, "1996-12-20T00:39:57Z"},
        {"1990-12-31T23:59:60Z", 662688000, 0, "1991-01-01T00:00:00Z"},
        {"1990-12-31T15:59:60-08:00", 662688000, 0, "1991-01-01T00:00:00Z"},
        {"1937-01-01T12:00:27.87+00:20", -1041337173, 870000000, "1937-01-01T11:40:27.870Z"},
        // Letter case, offsets, fractions.
        {"1970-01-01t00:00:00z", 0, 0, "1970-01-01T00:00:00Z"},
        {"2024-06-01T12:00:00+02:00", 1717236000, 0, "2024-06-01T10:00:00Z"},
        {"2024-06-01T12:00:00-00:00", 1717243200, 0, "2024-06-01T12:00:00Z"},
        {"2024-02-29T23:30:00-01:00", 1709253000, 0, "2024-03-01T00:30:00Z"},
        {"1969-12-31T23:59:59.999999999Z", -1, 999999999, "1969-12-31T23:59:59.999999999Z"},
        {"2000-01-01T00:00:00.000001Z", 946684800, 1000, "2000-01-01T00:00:00.000001Z"},
        {"2000-01-01T00:00:00.1234567891234Z", 946684800, 123456789, "2000-01-01T00:00:00.123456789Z"},
        {"2000-01-01T00:00:00.000Z", 946684800, 0, "2000-01-01T00:00:00Z"},
        {"0000-01-01T00:00:00Z", -62167219200, 0, "0000-01-01T00:00:00Z"},
        {"9999-12-31T23:59:59Z", 253402300799, 0, "9999-12-31T23:59:59Z"},
    };
    for (const auto& c : cases) {
        auto r = util::parse_rfc3339(c.text);
        ASSERT_TRUE(r.has_value()) << c.text << ": " << r.error();
        EXPECT_EQ(r->seconds, c.seconds) << c.text;
        EXPECT_EQ(r->nanoseconds, c.nanos) << c.text;
        EXPECT_EQ(util::format_rfc3339(*r), c.formatted) << c.text;
        // Parsing the normalised text must give the same instant, so formatting may lose the
        // original offset but no time.
        EXPECT_EQ(util::parse_rfc3339(c.formatted).value(), *r) << c.formatted;
    }
}

// The last two rows are valid as local times and leave years 0000 to 9999 only when the offset is
// applied, so the year range has to be checked on the UTC result as well. Second 61 is refused
// although 60 is accepted.
TEST(Rfc3339, Rejects) {
    const char* cases[] = {
        "",
        "2023-02-29T00:00:00Z",   // not a leap year
        "1900-02-29T00:00:00Z",   // century, not a leap year
        "2024-02-30T00:00:00Z",
        "2024-04-31T00:00:00Z",
        "2024-13-01T00:00:00Z",
        "2024-00-01T00:00:00Z",
        "2024-01-00T00:00:00Z",
        "2024-01-01T24:00:00Z",
        "2024-01-01T23:60:00Z",
        "2024-01-01T23:59:61Z",
        "2024-01-01T00:00:00",        // no offset
        "2024-01-01T00:00:00+24:00",
        "2024-01-01T00:00:00+01:60",
        "2024-01-01T00:00:00+0100",
        "2024-01-01T00:00:00+01",
        "2024-01-01 00:00:00Z",
        "2024-01-01T00:00:00.Z",
        "2024-01-01T00:00Z",
        "24-01-01T00:00:00Z",
        "2024-1-01T00:00:00Z",
        "2024-01-01T00:00:00Zx",
        "2024-01-01T00:00:00Z ",
        "+2024-01-01T00:00:00Z",
        "0000-01-01T00:00:00+00:01",  // before year 0000 in UTC
        "9999-12-31T23:59:59-00:01",  // after year 9999 in UTC
    };
    for (const char* c : cases) {
        auto r = util::parse_rfc3339(c);
        EXPECT_FALSE(r.has_value()) << c;
        // The error may be read only when there is no value, hence the guard after a non-fatal
        // expectation.
        if (!r) { EXPECT_TRUE(r.error().starts_with("invalid date-time")) << r.error(); }
    }
}

TEST(Rfc3339, FormatsFractionWidthAndOrders) {
    struct Case {
        uint32_t nanos;
        const char* text;
    };
    // The fraction takes 0, 3, 6 or 9 digits, the shortest group of three that loses nothing:
    // 1500000 ns is 1.5 ms, which does not fit in three digits and becomes .001500.
    const Case cases[] = {
        {0, "2001-09-09T01:46:40Z"},
        {500000000, "2001-09-09T01:46:40.500Z"},
        {1000000, "2001-09-09T01:46:40.001Z"},
        {1500000, "2001-09-09T01:46:40.001500Z"},
        {1000, "2001-09-09T01:46:40.000001Z"},
        {1, "2001-09-09T01:46:40.000000001Z"},
        {123456789, "2001-09-09T01:46:40.123456789Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(util::format_rfc3339({1000000000, c.nanos}), c.text);
    }
    // Seconds decide first and nanoseconds only break ties, so a large fraction in second 5 still
    // sorts before second 6.
    EXPECT_LT((UtcDateTime{5, 999999999}), (UtcDateTime{6, 0}));
    EXPECT_LT((UtcDateTime{-1, 5}), (UtcDateTime{0, 0}));

    // -1.5 s must round down to -2 s plus 500000000 ns. Truncating towards zero would give -1 s
    // and a negative remainder, which the unsigned nanoseconds cannot hold.
    const auto t = std::chrono::system_clock::time_point(std::chrono::milliseconds(-1500));
    const UtcDateTime u = UtcDateTime::from_time_point(t);
    EXPECT_EQ(u, (UtcDateTime{-2, 500000000}));
    EXPECT_EQ(u.to_time_point(), t);
}

}  // namespace

// The parser accepts years 0000 to 9999, beyond the clock's 64-bit nanosecond range (about
// 1678 to 2262): such instants convert to the clock's first or last instant, in order.
TEST(Rfc3339, TimePointSaturatesOutsideTheClockRange) {
    using Clock = std::chrono::system_clock;
    struct Case {
        const char* text;
        Clock::time_point want;
    };
    const Case cases[] = {
        {"9999-12-31T23:59:59.999999999Z", Clock::time_point::max()},
        {"2263-01-01T00:00:00Z", Clock::time_point::max()},
        {"0000-01-01T00:00:00Z", Clock::time_point::min()},
        {"1677-01-01T00:00:00Z", Clock::time_point::min()},
    };
    for (const auto& c : cases) {
        const auto parsed = util::parse_rfc3339(c.text);
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(parsed->to_time_point(), c.want) << c.text;
    }
    // The clock's last instant lies about 0.85 s after this one, so this is the last whole second
    // that converts without saturating. The two bounds below catch both clamping too early and
    // wrapping to a negative time.
    const auto inside = util::parse_rfc3339("2262-04-11T23:47:16Z");
    ASSERT_TRUE(inside.has_value());
    EXPECT_LT(inside->to_time_point(), Clock::time_point::max());
    EXPECT_GT(inside->to_time_point(), Clock::time_point{});
}
