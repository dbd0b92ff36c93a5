/*
 * Polls the slot every 5 ms for up to 2 s. The deadline is tested first, so once it has passed the
 * wait fails even if a frame is ready.
 */
#include <chrono>
#include <thread>

#include "screen-recorder/src/capture.hpp"

namespace screen_recorder {

RecStatus wait_first_frame(const FrameSlot& slot) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return rec_fail("timed out waiting for first capture frame");
        }
        if (slot.ready()) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace screen_recorder
