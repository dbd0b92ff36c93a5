/*
 * Converts UTC instants between RFC 3339 text, a seconds-plus-nanoseconds pair and the system
 * clock. Parsing checks the shape of the text first, then the field ranges, and only then turns
 * the date into a day count and removes the offset. Formatting runs the same calendar arithmetic
 * backwards. Both directions share the limits kMinSeconds and kMaxSeconds, which keep the printed
 * year at four digits.
 */
#include "util/rfc3339.hpp"

#include <limits>

#include <algorithm>

namespace util {

namespace {

constexpr int64_t kSecondsPerDay = 86'400;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
constexpr int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March so that the leap day falls at the very end; January and
    // February belong to the year before. For 1970-01-01 this gives y = 1969, era 4, yoe 369, doy
    // 306 and doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to round down. January
    // of year 0 becomes y = -1, which must land in era -1 with yoe 399; kMinSeconds depends on it.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

struct Civil {
    int64_t year;
    unsigned month;
    unsigned day;
};

constexpr Civil civil_from_days(int64_t z) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing by 365. On the last day of an era, doe = 146096, the
    // sum is 146096 - 100 + 4 - 1 = 145999, giving year 399; without the last term it would give
    // 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month 0 is March here. Day 306 gives mp = 10, which maps back to January, day 1.
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {y + (m <= 2), m, d};
}

constexpr bool is_leap(int64_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

constexpr unsigned days_in_month(int64_t y, unsigned m) {
    constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // `m` must be 1 to 12, as it indexes the table unchecked.
    return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

constexpr int64_t kMinSeconds = days_from_civil(0, 1, 1) * kSecondsPerDay;
constexpr int64_t kMaxSeconds = days_from_civil(10000, 1, 1) * kSecondsPerDay - 1;

// Reads exactly `n` decimal digits at `pos`.
bool digits(std::string_view s, size_t pos, size_t n, unsigned& out) {
    // The length test comes first so that the loop stays inside the text. After a failure `out`
    // may hold a partial value.
    if (pos + n > s.size()) return false;
    out = 0;
    for (size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + static_cast<unsigned>(s[i] - '0');
    }
    return true;
}

bool expect(std::string_view s, size_t pos, char a, char b = 0) {
    // A zero `b` means there is no second choice, so a NUL character in the text does not match
    // it.
    return pos < s.size() && (s[pos] == a || (b != 0 && s[pos] == b));
}

}  // namespace

UtcDateTime UtcDateTime::from_time_point(std::chrono::system_clock::time_point t) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    int64_t secs = ns / 1'000'000'000;
    int64_t rem = ns % 1'000'000'000;
    // Division truncates toward zero, but the nanoseconds must not be negative. One nanosecond
    // before 1970 arrives as 0 and -1 and leaves as -1 and 999'999'999.
    if (rem < 0) {
        rem += 1'000'000'000;
        --secs;
    }
    return {secs, static_cast<uint32_t>(rem)};
}

std::chrono::system_clock::time_point UtcDateTime::to_time_point() const {
    // The clock counts nanoseconds in 64 bits (about 1678 to 2262) while an instant may lie
    // anywhere in the years 0000 to 9999: compute in 128 bits and saturate at the clock's ends.
    using Duration = std::chrono::system_clock::duration;
    using Ratio = Duration::period;
    const __int128 ns = static_cast<__int128>(seconds) * 1'000'000'000 + nanoseconds;
    // Rescales to the clock's own tick: with a microsecond clock this is ns / 1000.
    const __int128 ticks = ns * Ratio::den / (static_cast<__int128>(Ratio::num) * 1'000'000'000);
    constexpr auto kMax = std::numeric_limits<Duration::rep>::max();
    constexpr auto kMin = std::numeric_limits<Duration::rep>::min();
    const Duration::rep rep = ticks > kMax ? kMax : ticks < kMin ? kMin : static_cast<Duration::rep>(ticks);
    return std::chrono::system_clock::time_point(Duration(rep));
}

Result<UtcDateTime> parse_rfc3339(std::string_view s) {
    auto bad = [&](std::string_view why) { return util::fail("invalid date-time \"{}\": {}", s, why); };
    unsigned year, month, day, hour, minute, second;
    if (!digits(s, 0, 4, year) || !expect(s, 4, '-') || !digits(s, 5, 2, month) || !expect(s, 7, '-') ||
        !digits(s, 8, 2, day)) {
        return bad("expected YYYY-MM-DD");
    }
    if (!expect(s, 10, 'T', 't')) return bad("expected 'T' after the date");
    if (!digits(s, 11, 2, hour) || !expect(s, 13, ':') || !digits(s, 14, 2, minute) || !expect(s, 16, ':') ||
        !digits(s, 17, 2, second)) {
        return bad("expected hh:mm:ss");
    }
    if (month < 1 || month > 12) return bad("month out of range");
    // The month has to be checked before this line, because days_in_month uses it as an index.
    if (day < 1 || day > days_in_month(year, month)) return bad("day out of range");
    if (hour > 23 || minute > 59 || second > 60) return bad("time out of range");

    size_t pos = 19;
    uint32_t nanos = 0;
    if (expect(s, pos, '.')) {
        ++pos;
        const size_t first = pos;
        // Weight of the next digit: ".52" adds 500'000'000 and 20'000'000. After nine digits the
        // weight is 0, so further digits are consumed without effect and the sum cannot pass
        // 999'999'999.
        uint32_t scale = 100'000'000;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
            nanos += static_cast<uint32_t>(s[pos] - '0') * scale;
            scale /= 10;
            ++pos;
        }
        if (pos == first) return bad("expected digits after '.'");
    }

    int64_t offset = 0;
    if (expect(s, pos, 'Z', 'z')) {
        ++pos;
    } else if (expect(s, pos, '+', '-')) {
        const bool negative = s[pos] == '-';
        unsigned oh, om;
        if (!digits(s, pos + 1, 2, oh) || !expect(s, pos + 3, ':') || !digits(s, pos + 4, 2, om)) {
            return bad("expected an offset +hh:mm or -hh:mm");
        }
        if (oh > 23 || om > 59) return bad("offset out of range");
        offset = (static_cast<int64_t>(oh) * 60 + om) * 60;
        if (negative) offset = -offset;
        pos += 6;
    } else {
        return bad("expected 'Z' or an offset");
    }
    if (pos != s.size()) return bad("unexpected text after the offset");

    const int64_t local = days_from_civil(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60 + second;
    // A positive offset means local time is ahead of UTC, so it is subtracted: 01:00+02:00 is
    // 23:00 on the day before. The range check must follow, since the offset can push a valid
    // local date out of the allowed years.
    const int64_t utc = local - offset;
    if (utc < kMinSeconds || utc > kMaxSeconds) return bad("outside the years 0000 to 9999 in UTC");
    return UtcDateTime{utc, nanos};
}

std::string format_rfc3339(const UtcDateTime& t) {
    int64_t secs = t.seconds;
    // The fields are public, so a caller may have set a larger value, which would print more than
    // nine digits.
    uint32_t nanos = std::min<uint32_t>(t.nanoseconds, 999'999'999);
    if (secs < kMinSeconds) {
        secs = kMinSeconds;
        nanos = 0;
    } else if (secs > kMaxSeconds) {
        secs = kMaxSeconds;
        nanos = 999'999'999;
    }
    // Rounds down for instants before 1970: secs = -1 gives day -1 and rest 86399, that is
    // 1969-12-31T23:59:59.
    const int64_t days = (secs >= 0 ? secs : secs - (kSecondsPerDay - 1)) / kSecondsPerDay;
    const int64_t rest = secs - days * kSecondsPerDay;
    const Civil c = civil_from_days(days);
    std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", c.year, c.month, c.day, rest / 3600,
                                  rest / 60 % 60, rest % 60);
    if (nanos != 0) {
        if (nanos % 1'000'000 == 0) {
            out += fmt::format(".{:03}", nanos / 1'000'000);
        } else if (nanos % 1'000 == 0) {
            out += fmt::format(".{:06}", nanos / 1'000);
        } else {
            out += fmt::format(".{:09}", nanos);
        }
    }
    out.push_back('Z');
    return out;
}

}  // namespace util
