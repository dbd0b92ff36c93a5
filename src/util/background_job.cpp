// Thread start-up for background work and the repaint hook that wakes the frame loop.

#include "util/background_job.hpp"

#include <atomic>
#include <mutex>
#include <system_error>

#include "util/logging.hpp"
#include "util/picture_repaint.hpp"

namespace util {
namespace {

struct RepaintHook {
    std::mutex mutex;
    std::function<void()> callback;
};

RepaintHook& repaint_hook() {
    static RepaintHook* h = new RepaintHook();
    return *h;
}

}  // namespace

std::thread spawn_named(std::string name, std::function<void()> fn) {
    const std::uint64_t key = reserve_thread_name(name);
    auto entry = [key, name, fn = std::move(fn)]() mutable {
        adopt_thread_name(key);
        try {
            fn();
        } catch (const std::exception& e) {
            logger("util::background_job").error("thread {} ended by an exception: {}", name, e.what());
        } catch (...) {
            logger("util::background_job").error("thread {} ended by an unknown exception", name);
        }
        // Release what the function holds (channel senders among it) before the thread ends.
        fn = nullptr;
    };
    try {
        return std::thread(std::move(entry));
    } catch (const std::system_error& e) {
        drop_thread_name(key);
        logger("util::background_job").error("could not start thread {}: {}", name, e.what());
        return std::thread();
    } catch (...) {
        drop_thread_name(key);
        throw;
    }
}

void run_parts(const std::string& name, std::size_t parts, const std::function<void(std::size_t part)>& part) {
    std::vector<std::thread> helpers;
    std::vector<std::size_t> left;  // parts whose thread could not be created
    for (std::size_t k = 1; k < parts; ++k) {
        if (std::thread t = spawn_named(name, [&part, k] { part(k); }); t.joinable()) {
            helpers.push_back(std::move(t));
        } else {
            left.push_back(k);
        }
    }
    part(0);
    for (const std::size_t k : left) part(k);
    for (std::thread& t : helpers) t.join();
}

void set_repaint_callback(std::function<void()> cb) {
    RepaintHook& h = repaint_hook();
    std::lock_guard lock(h.mutex);
    h.callback = std::move(cb);
}

namespace {

std::atomic<bool> g_repaint_for_result{true};
std::atomic<bool> g_repaint_for_picture{false};

void call_repaint_hook() {
    // The hook runs under the lock, so set_repaint_callback(nullptr) returns only once no
    // worker is still inside the old one (the window ends the windowing library right after).
    RepaintHook& h = repaint_hook();
    std::lock_guard lock(h.mutex);
    if (h.callback) h.callback();
}

}  // namespace

void request_repaint() {
    note_result();
    wake_frame_loop();
}

void note_result() { g_repaint_for_result.store(true); }

void wake_frame_loop() { call_repaint_hook(); }

void request_picture_repaint() {
    g_repaint_for_picture.store(true);
    call_repaint_hook();
}

bool take_repaint_for_result() { return g_repaint_for_result.exchange(false); }

bool result_noted() { return g_repaint_for_result.load(); }

bool take_repaint_for_picture() { return g_repaint_for_picture.exchange(false); }

}  // namespace util
