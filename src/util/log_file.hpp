#pragma once
// The log file on disk: "debug.log", moved aside to "debug.prev.log" at start when it has grown
// past the limit, so one earlier session is kept and the pair never exceeds two files.

#include <cstdint>
#include <filesystem>

#include "util/unique_fd.hpp"

namespace util {

inline constexpr std::uint64_t kLogRotateBytes = 5'242'880;  // 5 MiB
inline constexpr const char* kLogFileName = "debug.log";
inline constexpr const char* kPrevLogFileName = "debug.prev.log";

// Renames `log` to `prev` (replacing it) when `log` is larger than kLogRotateBytes; a file of
// exactly that size stays. Errors are ignored: the open that follows decides. True when moved.
bool rotate_log_if_large(const std::filesystem::path& log, const std::filesystem::path& prev);

// Opens `log` for appending, creating it private (0600) when missing. Invalid on failure.
[[nodiscard]] UniqueFd open_log_file(const std::filesystem::path& log);

}  // namespace util
