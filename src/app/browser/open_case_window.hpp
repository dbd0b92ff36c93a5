#pragma once
// Opening a diagnostic in a new window: the program started again with "--open-case-id" <id>
// "--locked". The id is one argument of its own (no shell reads it), so any text can travel
// except one the new process would take for an option (a leading "-"), an empty one and one
// with a NUL byte, which an argument cannot carry.

#include <string>
#include <string_view>
#include <vector>

#include "platform/process.hpp"
#include "util/result.hpp"

namespace app {

[[nodiscard]] bool is_case_id_argument(std::string_view id);

// The new process's argv: the program, "--open-case-id", the id, "--locked". Fails for an id
// that is_case_id_argument refuses.
[[nodiscard]] util::Result<std::vector<std::string>> open_case_window_argv(const std::string& exe,
                                                                           std::string_view id);

// Starts the new window's process; the caller shows "open-case-load-failed" on failure.
[[nodiscard]] util::Status open_case_in_new_window(std::string_view id);

}  // namespace app
