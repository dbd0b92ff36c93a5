#pragma once
// Creates a folder and its missing parents with mode 0700 (the case store's folders are private).

#include <filesystem>

#include "util/result.hpp"

namespace cases {

[[nodiscard]] util::Status make_private_dirs(const std::filesystem::path& dir);

}  // namespace cases
