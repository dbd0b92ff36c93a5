/*
 * Keeps window events in order and hands them out in frames that end behind the first run of
 * button events.
 */
#include "interaction/window_input_queue.hpp"

#include <iterator>
#include <utility>

namespace interaction {

void WindowInputQueue::push(const WindowInputEvent& e) {
    events_.push_back(e);
    if (e.kind == WindowInputEvent::Kind::Key && e.action == kPress) new_key_presses_.push_back(e.code);
}

std::vector<int> WindowInputQueue::take_new_key_presses() { return std::exchange(new_key_presses_, {}); }

std::vector<WindowInputEvent> WindowInputQueue::take_frame() {
    auto end = events_.begin();
    bool button_seen = false;
    for (; end != events_.end(); ++end) {
        if (end->kind == WindowInputEvent::Kind::MouseButton) {
            button_seen = true;
        } else if (button_seen) {
            // For key A, press, release, key B, the frame takes the first three and B waits;
            // button events in a row stay together.
            break;
        }
    }
    std::vector<WindowInputEvent> frame(std::make_move_iterator(events_.begin()), std::make_move_iterator(end));
    events_.erase(events_.begin(), end);
    return frame;
}

}  // namespace interaction
