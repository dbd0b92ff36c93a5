#pragma once
// Recordings in the private temporary folder outlive the process that made them only by
// accident: a process that still uses one holds a shared lock on it (FileInUse), and the start-up
// sweep deletes the ones nobody holds. Names swept, directly inside the folder:
// "quorvalen-recording-<digits>.mp4" and its ".tmp" staging file (a staging file counts as used
// while its finished name is held), and the ".tmp" staging file of a restart state
// "quorvalen-state-<digits>.json". A restart state itself is never swept: it holds the drawing
// of a recording that did not come back, which the next start takes up. A file changed within
// the last minute is left alone: a recording start hands its files from the GUI to the recorder
// process, which takes its locks a moment later.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string_view>

namespace recording {

// Whether `name` is `prefix`, one or more decimal digits, then `ext`: the names this program
// gives its files in the private temporary folder.
[[nodiscard]] bool is_numbered_name(std::string_view name, std::string_view prefix, std::string_view ext);

// A shared lock on a file for as long as the object lives (none when the file cannot be opened).
class FileInUse {
public:
    FileInUse() = default;
    explicit FileInUse(const std::filesystem::path& path);
    // An exclusive lock instead, so that no other process takes the file at the same time: not
    // held when another process holds the file.
    [[nodiscard]] static FileInUse exclusive(const std::filesystem::path& path);
    ~FileInUse();
    FileInUse(FileInUse&& o) noexcept;
    FileInUse& operator=(FileInUse&& o) noexcept;
    FileInUse(const FileInUse&) = delete;
    FileInUse& operator=(const FileInUse&) = delete;

    [[nodiscard]] bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Whether `name` is one of the swept names (a recording, or a staging file of a recording or of
// a restart state).
[[nodiscard]] bool is_recording_leftover_name(const std::string& name);

// Deletes from `dir` every swept file that no process holds and that was last changed at least
// `min_age` ago; returns how many were deleted. Entries that cannot be examined or deleted, and a
// folder that cannot be listed, are passed over.
size_t remove_unused_recordings(const std::filesystem::path& dir,
                                std::chrono::seconds min_age = std::chrono::seconds(60));

}  // namespace recording
