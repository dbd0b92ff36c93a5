// The window's event queue hands a frame every event up to the first key that followed a button
// event: the canvas serves a frame's keys before its pointer, so such keys wait for the frame
// after the click or drop.

#include "interaction/window_input_queue.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace interaction {
namespace {

using Kind = WindowInputEvent::Kind;

// 'k' a key, 'c' a character, 'b' a button event; a frame's events as such a string.
std::vector<std::string> frames_of(const std::string& events) {
    WindowInputQueue q;
    for (const char e : events) {
        q.push({e == 'k' ? Kind::Key : e == 'c' ? Kind::Char : Kind::MouseButton, 0, WindowInputQueue::kPress, 0, 0});
    }
    std::vector<std::string> frames;
    while (!q.empty()) {
        std::string f;
        for (const WindowInputEvent& e : q.take_frame()) f += e.kind == Kind::Key ? 'k' : e.kind == Kind::Char ? 'c' : 'b';
        frames.push_back(f);
    }
    return frames;
}

TEST(WindowInputQueue, KeysAfterAButtonWaitForTheNextFrame) {
    struct Case {
        std::string events;
        std::vector<std::string> frames;
    };
    const Case cases[] = {
        {"kckckk", {"kckckk"}},          // a burst of typing is one frame
        {"kkb", {"kkb"}},                // keys before a click: served before it, same frame
        {"bkk", {"b", "kk"}},            // a click, then keys
        {"kbbck", {"kbb", "ck"}},        // press and release, then typing
        {"kbkbk", {"kb", "kb", "k"}},    // each click splits
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(frames_of(c.events), c.frames) << c.events;
}

// The presses since the last look are all of them, also the keys take_frame holds back, and
// each is handed out once.
TEST(WindowInputQueue, NewKeyPressesAreEveryPressSinceTheLastLook) {
    WindowInputQueue q;
    q.push({Kind::MouseButton, 0, WindowInputQueue::kPress, 0, 0});
    q.push({Kind::Key, 256, WindowInputQueue::kPress, 0, 0});
    q.push({Kind::Key, 256, WindowInputQueue::kRelease, 0, 0});
    q.push({Kind::Key, 257, 2, 0, 0});  // a repeat
    q.push({Kind::Char, 0, 0, 0, U'a'});
    q.push({Kind::Key, 257, WindowInputQueue::kPress, 0, 0});
    EXPECT_EQ(q.take_new_key_presses(), (std::vector<int>{256, 257}));
    (void)q.take_frame();  // the button only; the keys wait
    EXPECT_TRUE(q.take_new_key_presses().empty());
    q.push({Kind::Key, 258, WindowInputQueue::kPress, 0, 0});
    EXPECT_EQ(q.take_new_key_presses(), (std::vector<int>{258}));
}

}  // namespace
}  // namespace interaction
