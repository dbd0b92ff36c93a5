#pragma once
// Reading the process environment through a seam, so that code which decides from variables
// (the preferred language, for one) can be tested with a table of values instead of the real
// environment.

#include <functional>
#include <optional>
#include <string>

namespace platform {

// The value of a variable; nullopt when it is not set.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// Looks variables up in this process's environment at the time of each call.
[[nodiscard]] EnvLookup process_environment();

}  // namespace platform
