#pragma once
// The maker's download host, which serves the update manifest and the announcements feed. Its
// base URL is a build constant (cache variable QRV_DOWNLOAD_BASE, empty by default) that the
// environment variable QUORVALEN_DOWNLOAD_BASE overrides. Without one the program checks for
// neither and says so once in the log.

#include <optional>
#include <string>

namespace announcements {

inline constexpr const char* kDownloadBaseVariable = "QUORVALEN_DOWNLOAD_BASE";

// The base URL without a trailing "/", read at each call; nothing when none is set or the URL
// may not be requested (https only, plain http only to the loopback host).
[[nodiscard]] std::optional<std::string> download_base();

}  // namespace announcements
