/*
 * Gives the path platform::config_dir() reports, or nothing when it has none.
 */
#include "cases/config_folder.hpp"

#include "platform/folders.hpp"

namespace cases {

std::optional<std::filesystem::path> config_folder() {
    auto dir = platform::config_dir();
    if (!dir) return std::nullopt;
    return std::move(*dir);
}

}  // namespace cases
