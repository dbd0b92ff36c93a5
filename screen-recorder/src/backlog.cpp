#include "screen-recorder/src/backlog.hpp"

#include <charconv>
#include <cstring>

namespace screen_recorder {

int64_t parse_backlog_limit(const char* value) {
    if (value == nullptr) return kDefaultBacklogLimit100ns;
    const char* begin = value;
    const char* end = value + std::strlen(value);
    bool negative = false;
    if (begin != end && (*begin == '+' || *begin == '-')) {
        negative = *begin == '-';
        ++begin;
    }
    // from_chars accepts a leading '-' itself, which would let "+-5" through: digits only here.
    if (begin == end || *begin < '0' || *begin > '9') return kDefaultBacklogLimit100ns;
    uint64_t magnitude = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, magnitude);
    if (ec != std::errc() || ptr != end) return kDefaultBacklogLimit100ns;
    if (negative || magnitude == 0) return kDefaultBacklogLimit100ns;
    if (magnitude > static_cast<uint64_t>(INT64_MAX)) return kDefaultBacklogLimit100ns;
    // Milliseconds to 100-ns units, saturating (the value itself fits the signed range).
    if (magnitude > static_cast<uint64_t>(INT64_MAX / 10'000)) return INT64_MAX;
    return static_cast<int64_t>(magnitude) * 10'000;
}

}  // namespace screen_recorder
