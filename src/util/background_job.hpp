#pragma once
// Background work: a one-shot job on a named thread that reports back through a Channel the
// frame loop polls in each frame; the channel's send wakes the loop (repaint.hpp).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "util/channel.hpp"
#include "util/repaint.hpp"

namespace util {

// ---- named threads ----------------------------------------------------------------------

// Names the calling thread: the full name goes into the process registry (for logs and tests);
// the OS name (pthread_setname_np) is cut to 15 bytes at a UTF-8 boundary.
void set_current_thread_name(std::string_view name);
// The full registered name of the calling thread, or "" when it has none.
[[nodiscard]] std::string current_thread_name();
// Full names of the registered threads that are still running.
[[nodiscard]] std::vector<std::string> running_thread_names();
// The name the OS gets for `full`: at most 15 bytes, cut so that no UTF-8 sequence is split.
[[nodiscard]] std::string os_thread_name(std::string_view full);
// A name registered for a thread that is about to be created, so that running_thread_names()
// lists the thread from before it exists: the new thread takes the entry over as its first
// step (adopt_thread_name, which also sets its OS name) and its end removes it; an entry no
// thread took over (the thread could not be created) is removed with drop_thread_name.
[[nodiscard]] std::uint64_t reserve_thread_name(std::string name);
void adopt_thread_name(std::uint64_t key);
void drop_thread_name(std::uint64_t key);

// Starts `fn` on a new thread registered under `name` from before the thread is created, so a
// check right after the call sees it; the name is removed when the thread ends. A C++ exception
// escaping `fn` is caught and logged; it never terminates the process. When the thread cannot
// be created the failure is logged, the name removed, and the returned std::thread is not
// joinable.
std::thread spawn_named(std::string name, std::function<void()> fn);

// Runs `part(0)` … `part(parts - 1)` at the same time, part 0 on the calling thread and each
// other on a thread registered under `name`; returns when every part has returned. A part whose
// thread cannot be created runs on the calling thread after part 0. For work that waits on the
// file system and the disk more than on the processor, such as thousands of small files.
void run_parts(const std::string& name, std::size_t parts, const std::function<void(std::size_t part)>& part);

// How many parts `items` make at `per_part` items each: at least 1, at most `most`.
[[nodiscard]] constexpr std::size_t parts_for(std::size_t items, std::size_t per_part, std::size_t most) {
    const std::size_t wanted = (items + per_part - 1) / per_part;
    return wanted < 1 ? 1 : wanted > most ? most : wanted;
}

// ---- background job ---------------------------------------------------------------------

// Shared between a job and the UI: the UI asks for cancellation and reads progress; the worker
// checks the flag between steps and stores its progress. The two counts are stored apart, so
// a reader may pair the `done` of one step with the `total` of the next; it is a display value.
struct JobControl {
    std::atomic<bool> cancel_requested{false};
    std::atomic<std::uint64_t> done{0};
    std::atomic<std::uint64_t> total{0};

    void request_cancel() { cancel_requested.store(true); }
    [[nodiscard]] bool cancelled() const { return cancel_requested.load(); }
    void set_progress(std::uint64_t d, std::uint64_t t) {
        total.store(t);
        done.store(d);
    }
    // done/total clamped to [0, 1]; 0 while the total is unknown.
    [[nodiscard]] float fraction() const {
        const std::uint64_t t = total.load();
        const std::uint64_t d = done.load();
        if (t == 0) return 0.0f;
        return d >= t ? 1.0f : static_cast<float>(static_cast<double>(d) / static_cast<double>(t));
    }
};

template <class T>
inline constexpr bool is_result_v = false;
template <class U>
inline constexpr bool is_result_v<std::expected<U, std::string>> = true;

// A one-shot function run on a named thread; its value comes back to the UI through a channel.
//
// T must be a util::Result<U> (util::Status for jobs with no value). Every failure arrives as
// the error side of that Result, so the frame loop handles one shape:
//   - the job's own error, returned by the function;
//   - a C++ exception escaping the function: "<thread name>: unexpected exception: <what>";
//   - a thread that could not be created: "start <thread name>: <system error>";
//   - a worker that ended without delivering (its channel closed with nothing in it):
//     "<thread name>: ended without a result".
// The function takes either no argument or a JobControl& (cancellation and progress). The
// send of its value wakes the frame loop, which polls it in the next frame.
// The thread is detached: dropping the job never blocks; the worker's value is then dropped.
template <class T>
class BackgroundJob {
    static_assert(is_result_v<T>, "BackgroundJob<T>: T must be util::Result<U> or util::Status");

public:
    BackgroundJob() = default;

    template <class F>
    [[nodiscard]] static BackgroundJob start(std::string name, F fn) {
        BackgroundJob job;
        job.name_ = name;
        job.control_ = std::make_shared<JobControl>();
        auto [tx, rx] = make_channel<T>();
        job.rx_ = std::move(rx);
        // Held by a shared_ptr so that move-only functions fit in spawn_named's std::function.
        auto body = std::make_shared<Body<F>>(Body<F>{name, tx, job.control_, std::move(fn)});
        std::thread t = spawn_named(name, [body] { body->run(); });
        if (!t.joinable()) {
            // The body (and the sender it holds) is gone, so only this send can report it.
            tx.send(T(std::unexpect, fmt::format("start {}: thread could not be created", name)));
        } else {
            t.detach();
        }
        return job;
    }

    // The job's value, once: nullopt while the job runs, and after the value was taken.
    [[nodiscard]] std::optional<T> poll() {
        if (!control_ || taken_) return std::nullopt;  // never started, or already handed out
        return take(rx_.try_recv());
    }

    // poll() that waits up to `timeout` for the value. For shutdown and tests; the UI thread
    // polls.
    template <class Rep, class Period>
    [[nodiscard]] std::optional<T> wait_for(std::chrono::duration<Rep, Period> timeout) {
        if (!control_ || taken_) return std::nullopt;
        return take(rx_.recv_for(timeout));
    }

    // True from start until poll() has handed out the value.
    [[nodiscard]] bool is_running() const { return control_ != nullptr && !taken_; }
    [[nodiscard]] const std::string& name() const { return name_; }

    void request_cancel() {
        if (control_) control_->request_cancel();
    }
    // Cancellation flag and progress; shared with the worker, valid for a started job.
    [[nodiscard]] const std::shared_ptr<JobControl>& control() const { return control_; }

private:
    // What one receive found, as the job's value: nothing yet, the value, or the error of a
    // worker that ended without delivering.
    std::optional<T> take(TryRecv<T> r) {
        if (r.is_empty()) return std::nullopt;
        taken_ = true;
        if (r.is_closed()) return T(std::unexpect, fmt::format("{}: ended without a result", name_));
        return std::move(r.value);
    }

    template <class F>
    struct Body {
        std::string name;
        Sender<T> tx;
        std::shared_ptr<JobControl> control;
        F fn;

        void run() {
            (void)tx.send(run_guarded(name, fn, *control));
        }
    };

    template <class F>
    static T run_guarded(const std::string& name, F& fn, JobControl& control) {
        try {
            if constexpr (std::is_invocable_v<F&, JobControl&>) {
                return fn(control);
            } else {
                return fn();
            }
        } catch (const std::exception& e) {
            return T(std::unexpect, fmt::format("{}: unexpected exception: {}", name, e.what()));
        } catch (...) {
            return T(std::unexpect, fmt::format("{}: unexpected exception: unknown", name));
        }
    }

    std::string name_;
    std::shared_ptr<JobControl> control_;
    Receiver<T> rx_;
    bool taken_ = false;
};

}  // namespace util
