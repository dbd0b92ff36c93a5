/*
 * Takes the base URL from the build constant or the environment, trims its trailing slashes and
 * returns it if check_url accepts it; otherwise the result is nothing.
 */
#include "announcements/download_host.hpp"

#include <cstdlib>
#include <mutex>

#include "platform/http_client.hpp"
#include "util/logging.hpp"

#ifndef QRV_DOWNLOAD_BASE
#define QRV_DOWNLOAD_BASE ""
#endif

namespace announcements {

std::optional<std::string> download_base() {
    std::string base = QRV_DOWNLOAD_BASE;
    if (const char* env = std::getenv(kDownloadBaseVariable); env != nullptr && *env != '\0') base = env;
    while (!base.empty() && base.back() == '/') base.pop_back();
    if (!base.empty() && platform::http::check_url(base)) return base;
    static std::once_flag logged;
    // Both messages share the flag, so only the first call without a usable base logs.
    std::call_once(logged, [&] {
        if (base.empty()) {
            util::logger("announcements").info("no download host set: no update check and no announcements feed");
        } else {
            util::logger("announcements").warn("download host refused: no update check and no announcements feed");
        }
    });
    return std::nullopt;
}

}  // namespace announcements
