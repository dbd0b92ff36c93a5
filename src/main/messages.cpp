#include "main/messages.hpp"

#include "i18n/messages.hpp"

namespace qrv_main {

std::string video_init_error_text(std::string_view reason) {
    return i18n::messages::tr("video-init-error", {{"reason", reason}});
}

}  // namespace qrv_main
