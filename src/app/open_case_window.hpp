#pragma once
// Opening a diagnostic in a new window: the program started again with "--open-case-id" <id>
// "--locked". The id travels on a command line, so only ids of the two shapes a diagnostic id
// has are passed: a server id (ASCII letters, digits, "-" and "_", not beginning with "-") or
// a local id ("local-", an optional one-letter kind and "-", and a client uuid). Anything else
// could be read by the new process as an option instead of an id.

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
