#pragma once
// The identifier of this installation that the announcement reports carry: a random UUID kept
// in the file "install-id" of the configuration folder, made on first use. When the folder
// cannot hold it, an identifier made for this run stands in.

#include <string>

namespace announcements {

inline constexpr const char* kInstallIdFile = "install-id";

[[nodiscard]] std::string install_id();

}  // namespace announcements
