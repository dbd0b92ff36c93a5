/*
 * Checks which log level a filter string gives a target, how a log line is laid out, and when
 * colour is used. A filter is parsed from comma-separated directives and then asked for the level
 * of one target. Line formatting takes the time, level, target and message as arguments, so
 * results are compared as exact text without a logger or a clock. Colour is decided in two steps:
 * a setting is parsed into a style, and the style is combined with whether the output is a
 * terminal.
 */
#include "util/log_filter.hpp"
#include "util/log_format.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using L = spdlog::level::level_enum;

TEST(LogFilter, DirectivesPickTheLevelPerTarget) {
    struct Case { const char* filter; const char* target; L level; };
    const Case cases[] = {
        {"", "cases", L::err},  // no directive: errors only
        {"info,gpu=warn", "cases::mirror", L::info},
        {"info,gpu=warn", "gpu", L::warn},
        {"info,gpu=warn", "gpu::core", L::warn},
        {"info,gpu=warn", "gpux", L::info},  // a module covers its children, not a prefix
        {"debug", "gpu::core", L::debug},    // the override replaces the default entirely
        {"warn,cases=debug,cases::mirror=trace", "cases::mirror::query", L::trace},
        {"warn,cases=debug,cases::mirror=trace", "cases::sync", L::debug},
        {"warn,cases=debug,cases::mirror=trace", "app", L::warn},
        {"cases::mirror=trace,cases=debug", "cases::mirror", L::trace},  // longest wins, any order
        {"cases=bogus,info", "cases", L::info},  // malformed directive skipped
        {"=debug,info", "x", L::info},
        {" Cases = DEBUG , INFO ", "Cases", L::debug},  // spaces and level case ignored
        {" Cases = DEBUG , INFO ", "cases", L::info},   // module names are exact
        {"gpu", "gpu::core", L::trace},                 // bare module: everything for it
        {"gpu", "cases", L::err},
        {"error,off", "x", L::off},                     // last bare level wins
        {"a=info,a=error", "a", L::err},                // last of equal modules wins
        {",,info,,", "x", L::info},
    };
    for (const auto& c : cases) {
        // The filter is parsed anew for each row. Where several modules match, the longest
        // decides: with `warn,cases=debug,cases::mirror=trace`, the target `cases::mirror::query`
        // gets trace, `cases::sync` gets debug and `app` falls back to warn.
        EXPECT_EQ(util::LogFilter::parse(c.filter).level_for(c.target), c.level)
            << "filter \"" << c.filter << "\" target " << c.target;
    }
}

std::chrono::system_clock::time_point at_ms(long long ms) {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
}

TEST(LogFormat, LineLayout) {
    const auto t = at_ms(1714566896789);  // 2024-05-01T12:34:56.789Z
    struct Case { L level; util::LogTime precision; const char* msg; const char* line; };
    // Level names are padded to five characters, so `INFO` and `WARN` are followed by two spaces.
    // Critical has no name of its own and prints as ERROR. Line breaks inside a message are kept,
    // with four spaces put before each further line, even an empty one.
    const Case cases[] = {
        {L::info, util::LogTime::millis, "hello", "[2024-05-01T12:34:56.789Z INFO  cases::mirror] hello\n"},
        {L::warn, util::LogTime::millis, "w", "[2024-05-01T12:34:56.789Z WARN  cases::mirror] w\n"},
        {L::err, util::LogTime::seconds, "e", "[2024-05-01T12:34:56Z ERROR cases::mirror] e\n"},
        {L::critical, util::LogTime::seconds, "c", "[2024-05-01T12:34:56Z ERROR cases::mirror] c\n"},
        {L::debug, util::LogTime::millis, "d", "[2024-05-01T12:34:56.789Z DEBUG cases::mirror] d\n"},
        {L::trace, util::LogTime::millis, "two\nlines\n\nend",
         "[2024-05-01T12:34:56.789Z TRACE cases::mirror] two\n    lines\n    \n    end\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(util::format_log_line(t, c.level, "cases::mirror", c.msg, c.precision, false), c.line);
    }
    // Leading zeros in every field and milliseconds that are whole.
    EXPECT_EQ(util::format_log_line(at_ms(946782245007), L::info, "a", "m", util::LogTime::millis, false),
              "[2000-01-02T03:04:05.007Z INFO  a] m\n");
    EXPECT_EQ(util::format_log_line(at_ms(0), L::info, "a", "m", util::LogTime::millis, false),
              "[1970-01-01T00:00:00.000Z INFO  a] m\n");
}

TEST(LogFormat, ColourWrapsOnlyTheLevel) {
    const auto line = util::format_log_line(at_ms(0), L::warn, "t", "m", util::LogTime::seconds, true);
    // The padding blank of `WARN ` lies inside the colour codes, and the reset comes before the
    // space that separates the target.
    EXPECT_EQ(line, "[1970-01-01T00:00:00Z \x1b[33mWARN \x1b[0m t] m\n");
}

TEST(LogFormat, ColourStyleIsExactAndAutomaticMeansTerminalsOnly) {
    struct Case { const char* value; bool on_terminal; bool in_file; };
    // Only the exact lower-case words force a choice; other spellings, an empty value and null,
    // which stands for an unset variable, follow the terminal.
    const Case cases[] = {
        {"always", true, true}, {"never", false, false},
        {"ALWAYS", true, false}, {"Never", true, false}, {"", true, false},
        {nullptr, true, false}, {"auto", true, false},
    };
    for (const auto& c : cases) {
        const auto style = util::parse_colour_style(c.value);
        // A null pointer is replaced by a readable label before it goes into the failure message.
        EXPECT_EQ(util::use_colour(style, true), c.on_terminal) << (c.value ? c.value : "<unset>");
        EXPECT_EQ(util::use_colour(style, false), c.in_file) << (c.value ? c.value : "<unset>");
    }
}

}  // namespace
