#pragma once
// The Secret Service items of this program: one schema, items told apart by their "purpose"
// attribute. Shared by the key protection and the text secret store. Never prompts.

#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace platform::secret_items {

// The bytes of the item for `purpose`, nullopt when there is none. An error means the service
// could not be asked (not running, locked keyring, D-Bus failure).
[[nodiscard]] util::Result<std::optional<std::string>> load(std::string_view purpose);

// Stores the bytes under `purpose` in the default collection, replacing an earlier item.
// Refuses a locked collection rather than prompting.
[[nodiscard]] util::Status store(std::string_view purpose, std::string_view label, std::string_view bytes,
                                 const char* content_type);

}  // namespace platform::secret_items
