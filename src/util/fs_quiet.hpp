#pragma once
// Clean-up of temporary and partial files that may already be gone.

#include <filesystem>

namespace util {

// Deletes the file at `path` (a read-only file too: on Linux only the folder's permissions
// matter) and drops every error, "not found" included. A symbolic link is removed itself, not
// its target. Folders are left alone: this deletes files only.
void remove_file_quiet(const std::filesystem::path& path) noexcept;

}  // namespace util
