/*
 * Builds the whole text of a record in one string, so that a sink can hand it over in one piece.
 * format_log_line writes the bracketed header with the help of append_time, level_name and
 * level_colour, then copies the message. Whether to colour is settled beforehand by
 * parse_colour_style and use_colour and passed in as a flag. The functions share no state, so
 * threads may format at the same time.
 */
#include "util/log_format.hpp"

#include <ctime>
#include <string_view>

#include <fmt/format.h>

namespace util {
namespace {

std::string_view level_name(spdlog::level::level_enum level) {
    switch (level) {
        case spdlog::level::trace: return "TRACE";
        case spdlog::level::debug: return "DEBUG";
        case spdlog::level::info: return "INFO ";
        case spdlog::level::warn: return "WARN ";
        default: return "ERROR";  // err and critical
    }
}

std::string_view level_colour(spdlog::level::level_enum level) {
    switch (level) {
        case spdlog::level::trace: return "\x1b[36m";
        case spdlog::level::debug: return "\x1b[34m";
        case spdlog::level::info: return "\x1b[32m";
        case spdlog::level::warn: return "\x1b[33m";
        default: return "\x1b[1;31m";
    }
}

void append_time(std::string& out, std::chrono::system_clock::time_point time, LogTime precision) {
    using namespace std::chrono;
    const auto ms = floor<milliseconds>(time.time_since_epoch()).count();
    // Division truncates toward zero, so times before 1970 are shifted to round down: ms = -1
    // gives secs = -1000 / 1000 = -1 and frac = -1 + 1000 = 999, which keeps frac within 0 to 999.
    const std::time_t secs = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    const int frac = static_cast<int>(ms - static_cast<long long>(secs) * 1000);
    std::tm tm{};
    // gmtime_r fills the local tm; std::gmtime would return a buffer shared between threads.
    gmtime_r(&secs, &tm);
    fmt::format_to(std::back_inserter(out), "{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", tm.tm_year + 1900,
                   tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    if (precision == LogTime::millis) fmt::format_to(std::back_inserter(out), ".{:03}", frac);
    out += 'Z';
}

}  // namespace

ColourStyle parse_colour_style(const char* value) {
    // Null is what getenv returns for an unset variable, and a string_view must not be built from
    // it.
    if (value == nullptr) return ColourStyle::automatic;
    std::string_view v(value);
    if (v == "always") return ColourStyle::always;
    if (v == "never") return ColourStyle::never;
    return ColourStyle::automatic;
}

bool use_colour(ColourStyle style, bool output_is_terminal) {
    switch (style) {
        case ColourStyle::always: return true;
        case ColourStyle::never: return false;
        case ColourStyle::automatic: return output_is_terminal;
    }
    return false;
}

std::string format_log_line(std::chrono::system_clock::time_point time,
                            spdlog::level::level_enum level, std::string_view target,
                            std::string_view message, LogTime precision, bool colour) {
    std::string out;
    // The header and final newline take at most 46 bytes with milliseconds, colour and a
    // four-digit year, so a single-line message fits without growing; indents of further lines are
    // not counted.
    out.reserve(48 + target.size() + message.size());
    out += '[';
    append_time(out, time, precision);
    out += ' ';
    if (colour) out += level_colour(level);
    out += level_name(level);
    if (colour) out += "\x1b[0m";
    out += ' ';
    out += target;
    out += "] ";
    for (char c : message) {
        out += c;
        // The indent keeps a continuation line from looking like the start of a new record.
        if (c == '\n') out += "    ";
    }
    out += '\n';
    return out;
}

}  // namespace util
