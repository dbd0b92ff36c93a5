#pragma once
// Process-wide logging. Code logs through a named logger per module:
//   util::logger("cases::mirror").info("opened {}", path);
// and the module name appears as the record's target. init_logging() sends every record to
// "debug.log" in the configuration folder (see log_file.hpp, log_format.hpp).
//
// Filter: QUORVALEN_LOG replaces the default "info,gpu=warn" (syntax in log_filter.hpp); the
// GPU layer logs under "gpu" and the modules below it ("gpu::backend", "gpu::core", ...).
// Colour: QUORVALEN_LOG_STYLE "always" or "never"; anything else colours only a terminal.
// When the folder cannot be found or the file cannot be opened, records go to stderr instead,
// with whole-second times and only errors unless QUORVALEN_LOG says otherwise.

#include <filesystem>
#include <string_view>

#include <spdlog/logger.h>

#include "util/result.hpp"

namespace util {

inline constexpr const char* kLogFilterVar = "QUORVALEN_LOG";
inline constexpr const char* kLogStyleVar = "QUORVALEN_LOG_STYLE";
inline constexpr const char* kDefaultLogFilter = "info,gpu=warn";
// The target of records logged through spdlog's default logger (spdlog::info and friends).
inline constexpr const char* kDefaultLogTarget = "quorvalen";

// The logger whose records carry `module` as their target; created on first use, lives for the
// process. Before init_logging has run its records are dropped.
[[nodiscard]] spdlog::logger& logger(std::string_view module);

// Installs the process logger. Call on the main thread before workers start. The first call
// that installs an output wins; a later call opens the file again but keeps the installed
// logger. The log file is rotated at most once per process, so a later call never moves the
// file the installed logger is writing to. `folder` is where the log file lives, created when
// missing; an error in its place sends records to stderr.
void init_logging(const Result<std::filesystem::path>& folder);

}  // namespace util
