#pragma once
// The dashed red border drawn just outside the recorded region while a recording runs: dashes
// 10 px long every 17 px, 4 px thick, the corners left open. Drawn as a shaped window that
// passes every click through and is kept above other windows by the thread
// "quorvalen-screen-border".

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace util::recording_border {

struct Rect {
    int32_t left, top, right, bottom;  // right and bottom exclusive
    bool operator==(const Rect&) const = default;
};

// The dashes around the region at (x, y) of size width × height: top, bottom, left, right,
// each along its edge from the start. An edge pair whose length is 0 gets none.
[[nodiscard]] std::vector<Rect> dashes(int32_t x, int32_t y, int32_t width, int32_t height);

// A running border. Destroying it stops the thread and returns after the thread has ended
// and the border is gone.
class Border {
public:
    Border() = default;
    Border(Border&&) noexcept = default;
    Border& operator=(Border&&) noexcept;
    ~Border();
    [[nodiscard]] bool running() const { return thread_.joinable(); }

private:
    friend Border start(int32_t x, int32_t y, int32_t width, int32_t height);
    std::shared_ptr<std::atomic<bool>> stop_;
    std::thread thread_;
};

// Starts the painting thread and returns at once. A thread that cannot be created leaves the
// border without a thread: nothing is drawn and no error is reported.
[[nodiscard]] Border start(int32_t x, int32_t y, int32_t width, int32_t height);

}  // namespace util::recording_border
