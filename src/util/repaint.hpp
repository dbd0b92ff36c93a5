#pragma once
// The wake-up of the frame loop. The window installs a hook (glfwPostEmptyEvent) that makes the
// loop run a frame; workers call request_repaint when they have left something for the UI
// thread to take. Every channel send does so by itself (channel.hpp); a worker that hands over
// through other shared state calls it after the hand-over.

#include <functional>

namespace util {

// Installed once by the GUI; a no-op until then and in tests. Removing the hook waits for a
// wake-up still running in it.
void set_repaint_callback(std::function<void()> cb);
// Wakes the frame loop for a result: the frame that takes it may draw it only in the frame after
// it, which the loop runs too.
void request_repaint();

// The two halves of request_repaint, for a hand-over whose result the UI thread may take the
// moment it is made (a channel's send): the result is noted before it can be taken and the loop
// woken after, so the frame that takes it always finds the note, and a loop about to sleep knows
// that a result is on its way.
void note_result();
void wake_frame_loop();

}  // namespace util
