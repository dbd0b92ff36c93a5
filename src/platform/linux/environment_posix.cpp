/*
 * Gives callers a lookup over the live process environment, where an unset variable is nullopt and
 * an empty one an empty string.
 */
#include <cstdlib>

#include "platform/environment.hpp"

namespace platform {

EnvLookup process_environment() {
    return [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
}

}  // namespace platform
