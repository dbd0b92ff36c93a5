#include "main/messages.hpp"

#include "i18n/messages.hpp"

namespace qrv_main {

std::string video_init_error_text(std::string_view reason) {
    // Shown by the plain error box, whose font has no glyphs for the isolation marks.
    return i18n::messages::tr_display("video-init-error", {{"reason", reason}});
}

}  // namespace qrv_main
