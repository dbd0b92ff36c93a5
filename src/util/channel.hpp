#pragma once
// A multi-producer, single-consumer queue between threads. `make_channel<T>()` returns the two
// ends: any number of copyable Senders and one Receiver. The receiver tells "nothing yet" from
// "nothing ever again": once every sender is gone and the queue is drained, `try_recv` reports
// closed, so the frame loop can tell a worker that ended without reporting from one that is
// still running. A send after the receiver is gone returns false and drops the value.
//
// The receiver is the frame loop's: a channel wakes it (util::request_repaint) when there is
// something new to take, so that no worker's result waits for the user's next input. A send
// into an empty queue wakes it, and so does the last sender's end while the queue is empty (the
// loop reads the close as "ended without a result"). A send into a queue that still holds
// values does not: the wake-up of the first of them brings a frame that takes them all, which
// is how every receiver reads its channel (one value of a one-shot job, or everything queued).

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "util/repaint.hpp"

namespace util {

enum class RecvStatus { value, empty, closed };

// What one receive found: a value, nothing yet, or a closed and drained channel.
template <class T>
struct TryRecv {
    RecvStatus status = RecvStatus::empty;
    std::optional<T> value;

    [[nodiscard]] bool has_value() const { return status == RecvStatus::value; }
    [[nodiscard]] bool is_empty() const { return status == RecvStatus::empty; }
    [[nodiscard]] bool is_closed() const { return status == RecvStatus::closed; }
    [[nodiscard]] T& operator*() { return *value; }
    [[nodiscard]] T* operator->() { return &*value; }
};

namespace channel_detail {

template <class T>
struct State {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> queue;
    std::size_t senders = 0;
    bool receiver_alive = true;
};

}  // namespace channel_detail

template <class T>
class Receiver;

template <class T>
class Sender {
public:
    Sender() = default;
    Sender(const Sender& other) : state_(other.state_) { attach(); }
    Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
    Sender& operator=(Sender other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    ~Sender() { detach(); }

    // Queues `value`; false (and the value dropped) when the receiver is gone or this sender
    // was moved from.
    bool send(T value) const {
        if (!state_) return false;
        bool first = false;  // the receiver has taken everything sent before
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->receiver_alive) return false;
            first = state_->queue.empty();
            if (first) note_result();  // before the frame loop can take the value
            state_->queue.push_back(std::move(value));
        }
        state_->ready.notify_one();
        if (first) wake_frame_loop();
        return true;
    }

    // True while a receiver exists to take what is sent.
    [[nodiscard]] bool receiver_alive() const {
        if (!state_) return false;
        std::lock_guard lock(state_->mutex);
        return state_->receiver_alive;
    }

private:
    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> make_channel();

    explicit Sender(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {
        attach();
    }
    void attach() {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        ++state_->senders;
    }
    void detach() {
        if (!state_) return;
        bool last = false;
        bool wake = false;  // the close is news: no value queued brings a frame that finds it
        {
            std::lock_guard lock(state_->mutex);
            last = --state_->senders == 0;
            wake = last && state_->receiver_alive && state_->queue.empty();
            if (wake) note_result();  // before the frame loop can find the close
        }
        if (last) state_->ready.notify_all();
        state_.reset();
        if (wake) wake_frame_loop();
    }

    std::shared_ptr<channel_detail::State<T>> state_;
};

template <class T>
class Receiver {
public:
    Receiver() = default;
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { close(); }

    // Takes the next value without waiting. A default-constructed or moved-from receiver
    // reports closed.
    [[nodiscard]] TryRecv<T> try_recv() {
        if (!state_) return {RecvStatus::closed, std::nullopt};
        std::lock_guard lock(state_->mutex);
        return take_locked();
    }

    // Waits up to `timeout` for a value or for the channel to close; "empty" after a timeout.
    // For worker threads and tests; the UI thread uses try_recv.
    template <class Rep, class Period>
    [[nodiscard]] TryRecv<T> recv_for(std::chrono::duration<Rep, Period> timeout) {
        if (!state_) return {RecvStatus::closed, std::nullopt};
        std::unique_lock lock(state_->mutex);
        state_->ready.wait_for(lock, timeout, [&] {
            return !state_->queue.empty() || state_->senders == 0;
        });
        return take_locked();
    }

private:
    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> make_channel();

    explicit Receiver(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {}

    TryRecv<T> take_locked() {
        if (!state_->queue.empty()) {
            TryRecv<T> r{RecvStatus::value, std::move(state_->queue.front())};
            state_->queue.pop_front();
            return r;
        }
        return {state_->senders == 0 ? RecvStatus::closed : RecvStatus::empty, std::nullopt};
    }

    // Marks the receiver gone; values still queued are destroyed outside the lock, since their
    // destructors may do anything.
    void close() {
        if (!state_) return;
        std::deque<T> dropped;
        {
            std::lock_guard lock(state_->mutex);
            state_->receiver_alive = false;
            dropped.swap(state_->queue);
        }
        state_.reset();
    }

    std::shared_ptr<channel_detail::State<T>> state_;
};

// Creates a channel: one sender (copy it for more producers) and the receiver.
template <class T>
[[nodiscard]] std::pair<Sender<T>, Receiver<T>> make_channel() {
    auto state = std::make_shared<channel_detail::State<T>>();
    return {Sender<T>(state), Receiver<T>(std::move(state))};
}

// The same under one name: util::Channel<T>::create(), util::Channel<T>::Sender, ...
template <class T>
struct Channel {
    using Sender = util::Sender<T>;
    using Receiver = util::Receiver<T>;
    [[nodiscard]] static std::pair<Sender, Receiver> create() { return make_channel<T>(); }
};

}  // namespace util
