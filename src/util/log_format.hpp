#pragma once
// The text of one log record:
//   [2024-05-01T12:34:56.789Z INFO  cases::mirror] message
// time in UTC (RFC 3339; milliseconds in the log file, whole seconds on stderr), the level in
// capitals padded to five, the target, then the message. Further lines of a multi-line message
// are indented by four spaces.

#include <chrono>
#include <string>
#include <string_view>

#include <spdlog/common.h>

namespace util {

enum class LogTime { millis, seconds };

// How colour codes are chosen: "always" and "never" exactly; anything else is automatic,
// which colours only a terminal.
enum class ColourStyle { automatic, always, never };

[[nodiscard]] ColourStyle parse_colour_style(const char* value);
[[nodiscard]] bool use_colour(ColourStyle style, bool output_is_terminal);

// One line, ending in '\n'. With `colour`, the level is wrapped in ANSI colour codes.
[[nodiscard]] std::string format_log_line(std::chrono::system_clock::time_point time,
                                          spdlog::level::level_enum level,
                                          std::string_view target, std::string_view message,
                                          LogTime precision, bool colour);

}  // namespace util
