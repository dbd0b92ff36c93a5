#pragma once
// Small text secrets of this program kept by the user's secret store (the Secret Service on
// Linux), each under a purpose name. Nothing here prompts: a locked keyring or a missing
// service is an error, which callers keep apart from "no such secret".

#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace platform {

// The secret stored for `purpose`; nullopt when the store holds none.
[[nodiscard]] util::Result<std::optional<std::string>> load_secret_text(std::string_view purpose);

// Stores (or replaces) the secret for `purpose` in the default keyring under a readable label.
[[nodiscard]] util::Status store_secret_text(std::string_view purpose, std::string_view label, std::string_view value);

}  // namespace platform
