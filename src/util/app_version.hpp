#pragma once
// The program's name and version text: shown in the title and the About dialog, compared by
// the updater, written into backups and sent as part of the User-Agent.

#include <string>
#include <string_view>

namespace util {

inline constexpr std::string_view kProductName = "Quorvalen";
inline constexpr std::string_view kAppVersion = "4.0.0-beta.19";

// "Quorvalen/4.0.0-beta.19": the User-Agent of the requests to the download host.
[[nodiscard]] inline std::string user_agent() {
    std::string s(kProductName);
    s += '/';
    s += kAppVersion;
    return s;
}

}  // namespace util
