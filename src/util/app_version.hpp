#pragma once
// The program's version text: shown in the title and the About dialog, compared by the
// updater, written into backups and sent as part of the User-Agent.

#include <string_view>

namespace util {

inline constexpr std::string_view kAppVersion = "4.0.0-beta.19";

}  // namespace util
