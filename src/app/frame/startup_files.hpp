#pragma once
// Tidying the private temporary folder at start: files that earlier runs of the program left
// behind when they ended without cleaning up. A pending clip ("quorvalen-pending-clip-<pid>-…")
// or a plain media copy ("quorvalen-mp-plain-<pid>-…") belongs to the process whose id its name
// carries; once that process is gone nobody will use or remove the file.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace app {

inline constexpr std::string_view kPendingClipPrefix = "quorvalen-pending-clip-";
inline constexpr std::string_view kPlainMediaPrefix = "quorvalen-mp-plain-";

// The owner's process id of a leftover name: the text after the prefix up to the first "-", a
// decimal with an optional leading "+" that fits 32 bits. nullopt for other names and for an
// unusable id.
[[nodiscard]] std::optional<uint32_t> leftover_owner_pid(std::string_view name);

// Whether a process with this id runs now.
using ProcessAlive = std::function<bool(uint32_t pid)>;
[[nodiscard]] bool process_alive(uint32_t pid);

// Removes from `dir` every leftover whose owner is neither `own_pid` nor a running process;
// returns how many were removed. A folder that cannot be listed, an entry that cannot be
// examined and a removal that fails are passed over.
size_t remove_leftovers_of_dead_processes(const std::filesystem::path& dir, uint32_t own_pid,
                                          const ProcessAlive& alive = process_alive);

}  // namespace app
