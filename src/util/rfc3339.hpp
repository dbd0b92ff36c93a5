#pragma once
// Instants in UTC and their RFC 3339 text form ("1985-04-12T23:20:50.52Z").

#include <chrono>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace util {

// An instant in UTC: whole seconds since 1970-01-01T00:00:00Z (negative before it) plus
// nanoseconds within that second, always in [0, 999'999'999].
struct UtcDateTime {
    int64_t seconds = 0;
    uint32_t nanoseconds = 0;

    auto operator<=>(const UtcDateTime&) const = default;

    [[nodiscard]] static UtcDateTime from_time_point(std::chrono::system_clock::time_point t);
    [[nodiscard]] std::chrono::system_clock::time_point to_time_point() const;
};

// Reads "YYYY-MM-DD" 'T' "hh:mm:ss" ["." digits] ('Z' | ('+'|'-') "hh:mm"), 'T' and 'Z' in
// either case, and converts it to UTC. Fractions of any length are kept to the nanosecond
// (further digits are dropped). A leap second (ss = 60) counts as the first instant of the
// next minute, as POSIX time does. Dates that do not exist (Feb 30), hour 24, offsets beyond
// 23:59 and instants whose UTC date falls outside the years 0000 to 9999 are rejected.
[[nodiscard]] Result<UtcDateTime> parse_rfc3339(std::string_view text);

// "YYYY-MM-DDThh:mm:ss" followed, when the sub-second part is not zero, by "." and 3 digits
// (whole milliseconds), 6 (whole microseconds) or 9; then "Z". Instants outside the years 0000
// to 9999 are clamped to the nearest one inside.
[[nodiscard]] std::string format_rfc3339(const UtcDateTime& t);

}  // namespace util
