#pragma once
// Texts of start-up reports that are shown before or without the GUI.

#include <string>
#include <string_view>

namespace qrv_main {

// The "video-init-error" message with its "reason" argument, in the current language, without
// isolation marks.
[[nodiscard]] std::string video_init_error_text(std::string_view reason);

}  // namespace qrv_main
