/*
 * Implements flags as bare file existence: recording_flags builds three paths from one stamp,
 * raise_flag creates one, and flag_set looks for it.
 */
#include "main/recording_flags.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "platform/folders.hpp"

namespace qrv_main {

RecordingFlags recording_flags(const std::filesystem::path& dir, uint64_t ns) {
    const std::string stamp = std::to_string(ns);
    return {dir / ("quorvalen-rec-stop-" + stamp + ".flag"), dir / ("quorvalen-rec-ready-" + stamp + ".flag"),
            dir / ("quorvalen-rec-done-" + stamp + ".flag")};
}

bool flag_set(const std::filesystem::path& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0;
}

bool raise_flag(const std::filesystem::path& path) {
    if (platform::create_exclusive(path)) return true;
    // Creation also fails when the flag already exists, so raising it again, as a held Escape key
    // does on every pass, still returns true.
    return flag_set(path);
}

uint64_t unix_time_ns() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    if (since.count() < 0) return 0;
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
}

}  // namespace qrv_main
