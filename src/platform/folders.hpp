#pragma once
// The user's per-application folders and the private temporary folder.
//   config_dir():       $XDG_CONFIG_HOME/Quorvalen/config   (default ~/.config)
//   data_dir():         $XDG_DATA_HOME/Quorvalen            (default ~/.local/share)
//   cache_dir():        $XDG_CACHE_HOME/Quorvalen           (default ~/.cache)
//   private_temp_dir(): $XDG_RUNTIME_DIR/quorvalen, else /tmp/quorvalen-<uid>
// An XDG variable that is unset, empty or relative is ignored (as the XDG rules say); without
// it the default under $HOME is used, and a missing or relative HOME is an error. The three
// user folders are only computed here, not created.

#include <sys/types.h>

#include <filesystem>

#include "util/result.hpp"
#include "util/unique_fd.hpp"

namespace platform {

[[nodiscard]] util::Result<std::filesystem::path> config_dir();
[[nodiscard]] util::Result<std::filesystem::path> data_dir();
[[nodiscard]] util::Result<std::filesystem::path> cache_dir();

// Creates the folder (0700) when missing and checks it: a real folder (not a symlink), owned
// by the current user, with no group or other permission bits. Anything else is an error,
// since another user could read or plant files there.
[[nodiscard]] util::Result<std::filesystem::path> private_temp_dir();

// Creates a new file for writing; fails when anything (a symlink included) exists at `path`.
[[nodiscard]] util::Result<util::UniqueFd> create_exclusive(const std::filesystem::path& path,
                                                            mode_t mode = 0600);

}  // namespace platform
