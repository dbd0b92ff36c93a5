#pragma once
// Case files that no longer open (a mirror that is damaged or encrypted under a lost key, a key
// file whose content does not open) are moved aside instead of deleted: a restored key or a
// repair can still open them. Their names are "<name>.unreadable-<unix seconds>-<n>", unique
// even for several moves within one second; only the newest three of each file are kept.

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "util/result.hpp"

namespace cases {

inline constexpr std::string_view kSetAsideMark = ".unreadable-";
inline constexpr std::size_t kSetAsideKept = 3;

// Renames `file` to a new set-aside name beside it (never replacing anything) and returns that
// name. Fails when the file cannot be moved (a missing file included).
[[nodiscard]] util::Result<std::filesystem::path> move_aside(const std::filesystem::path& file);

// Removes all but the newest `keep` set-aside copies of `file`, with their "-wal" and "-shm"
// companions; returns how many copies were removed.
std::size_t prune_set_aside(const std::filesystem::path& file, std::size_t keep = kSetAsideKept);

// Whether a folder entry is a set-aside copy (or one of its companions): not case data.
[[nodiscard]] bool is_set_aside_name(std::string_view name);

}  // namespace cases
