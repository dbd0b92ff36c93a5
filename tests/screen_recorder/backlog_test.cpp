#include "screen-recorder/src/backlog.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace screen_recorder {
namespace {

TEST(BacklogLimit, ParsesMillisecondsOrFallsBackToTwoSeconds) {
    struct Case {
        const char* value;
        int64_t limit;
    };
    const Case cases[] = {
        {nullptr, 20'000'000},
        {"500", 5'000'000},
        {"+750", 7'500'000},
        {"1", 10'000},
        {"0", 20'000'000},
        {"-5", 20'000'000},
        {"-0", 20'000'000},
        {"1.5", 20'000'000},
        {"+", 20'000'000},
        {"-", 20'000'000},
        {"", 20'000'000},
        {"word", 20'000'000},
        {" 500", 20'000'000},
        {"500 ", 20'000'000},
        {"+-5", 20'000'000},
        {"--5", 20'000'000},
        {"0x10", 20'000'000},
        {"9223372036854775808", 20'000'000},  // past the signed 64-bit range
        {"9223372036854775807", INT64_MAX},   // in range; × 10,000 saturates
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_backlog_limit(c.value), c.limit) << (c.value ? c.value : "(unset)");
    }
}

TEST(BacklogGate, DropsAboveTheLimitUntilHalfOfItWithChecksAtLeast250msApart) {
    constexpr int64_t kMs = 1'000'000;     // ns
    constexpr int64_t k100nsPerMs = 10'000;
    struct Step {
        int64_t at_ms;
        int64_t backlog_ms;
        bool write;
        bool checked;
    };
    // Limit 500 ms: dropping starts above 500 ms and ends at 250 ms or less.
    const std::vector<Step> steps = {
        {100, 900, true, false},   // too soon after creation for a check
        {250, 400, true, true},    // under the limit
        {300, 900, true, false},   // lag is high, but no check is due
        {500, 501, false, true},   // above the limit: dropping starts
        {600, 0, false, false},    // between checks the state holds
        {750, 300, false, true},   // still above half the limit
        {1000, 250, true, true},   // at half: writing resumes
        {1250, 500, true, true},   // at the limit exactly: keeps writing
    };
    BacklogGate gate(500 * k100nsPerMs, 0);
    for (const auto& s : steps) {
        bool asked = false;
        const bool write = gate.should_write(s.at_ms * kMs, [&] {
            asked = true;
            return s.backlog_ms * k100nsPerMs;
        });
        EXPECT_EQ(write, s.write) << "at " << s.at_ms << " ms";
        EXPECT_EQ(asked, s.checked) << "at " << s.at_ms << " ms";
    }
}

}  // namespace
}  // namespace screen_recorder
