#pragma once
// The question asked before a video that is not in the open case is closed: add it to the case,
// or discard it. The frame loop hosts the modal window; this draws its content.

#include <cstdint>

namespace app {

enum class VideoCloseChoice : uint8_t { None, AddToCase, Discard };

// The modal's content for one frame: the question and the row of two buttons.
[[nodiscard]] VideoCloseChoice video_close_confirm_body();
// The row of the two buttons; what was clicked in this frame.
[[nodiscard]] VideoCloseChoice video_close_confirm_buttons();

}  // namespace app
