#pragma once
// Temporary video files this process created (a finished recording, a fetched clip). Closing
// the player of such a file deletes it; a file not listed here, wherever it lies, is never
// deleted. Paths are compared exactly, after lexical normalisation.

#include <filesystem>

namespace recording {

// Notes that this process created `path` as a temporary file.
void register_temp_video_file(const std::filesystem::path& path);
// True, and the entry removed, when `path` was registered.
[[nodiscard]] bool take_temp_video_file(const std::filesystem::path& path);

}  // namespace recording
