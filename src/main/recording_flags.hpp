#pragma once
// The three flag files through which the recorder and the overlay process talk: "stop" (the
// user asked to stop; written by the overlay), "ready" (the recording runs; written by the
// recorder) and "done" (the overlay must close; written by the recorder). Only existence
// matters. They live in the private temporary folder, named with one timestamp per recording,
// and are created with O_EXCL|O_NOFOLLOW: raising a flag never follows a link or truncates a
// file that is already there.

#include <cstdint>
#include <filesystem>

namespace qrv_main {

struct RecordingFlags {
    std::filesystem::path stop;
    std::filesystem::path ready;
    std::filesystem::path done;
};

// "quorvalen-rec-stop-<ns>.flag", "quorvalen-rec-ready-<ns>.flag", "quorvalen-rec-done-<ns>.flag".
[[nodiscard]] RecordingFlags recording_flags(const std::filesystem::path& dir, uint64_t timestamp_ns);

// Anything at the path, a dangling link included.
[[nodiscard]] bool flag_set(const std::filesystem::path& path);

// Creates the flag as an empty 0600 file; true when the flag is set afterwards (it may have
// been set already).
bool raise_flag(const std::filesystem::path& path);

// Nanoseconds since the Unix epoch; 0 before it.
[[nodiscard]] uint64_t unix_time_ns();

}  // namespace qrv_main
