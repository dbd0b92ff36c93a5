#include "main/messages.hpp"

namespace qrv_main {

std::string video_init_error_text(std::string_view reason) {
    // Until the message catalogue is linked into this area the English text stands in.
    std::string text =
        "Quorvalen could not start its graphics. This usually means that no graphics driver with "
        "OpenGL 3.3 support is installed.\n\nTechnical detail: ";
    text += reason;
    return text;
}

}  // namespace qrv_main
