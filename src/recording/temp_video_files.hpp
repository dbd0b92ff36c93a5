#pragma once
// Temporary video files this process created (a finished recording, a fetched clip). Closing
// the player of such a file deletes it; a file not listed here, wherever it lies, is never
// deleted. Paths are compared exactly, after lexical normalisation.
//
// A job that still reads such a file (storing it into a case) holds it: closing the player then
// leaves the file in place, and the last hold to end deletes it.

#include <filesystem>

namespace recording {

// Notes that this process created `path` as a temporary file, and holds it against the
// start-up sweeps of other runs (recording_leftovers.hpp) until it is taken.
void register_temp_video_file(const std::filesystem::path& path);
// True, and the entry removed, when `path` was registered and nobody holds it. A held file is
// deleted when its last hold ends instead; the answer is then false.
[[nodiscard]] bool take_temp_video_file(const std::filesystem::path& path);

// Keeps the file from being deleted while it lives; movable.
class TempVideoHold {
public:
    TempVideoHold() = default;
    explicit TempVideoHold(std::filesystem::path path);
    ~TempVideoHold();
    TempVideoHold(TempVideoHold&& o) noexcept : path_(std::move(o.path_)) { o.path_.clear(); }
    TempVideoHold& operator=(TempVideoHold&& o) noexcept;
    TempVideoHold(const TempVideoHold&) = delete;
    TempVideoHold& operator=(const TempVideoHold&) = delete;

private:
    void release();
    std::filesystem::path path_;
};

}  // namespace recording
