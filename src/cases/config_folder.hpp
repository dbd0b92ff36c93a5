#pragma once
// The configuration folder that the case store keeps its files in (key file, mirror, outboxes).

#include <filesystem>
#include <optional>

namespace cases {

// The program's per-user configuration folder, or none when it cannot be determined. It is not
// created here: the vault and the mirror create it before they write.
[[nodiscard]] std::optional<std::filesystem::path> config_folder();

}  // namespace cases
