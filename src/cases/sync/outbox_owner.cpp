#include "cases/sync/outbox_owner.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "util/background_job.hpp"
#include "util/logging.hpp"
#include "util/sys_error.hpp"

namespace cases::sync {

namespace {

constexpr const char* kWakeFile = "outboxes.wake";

std::atomic<bool> g_refused{false};
std::atomic<bool> g_asked{false};

// The FIFO's side of the claim. Never destroyed: the listener and claim threads are detached.
struct WakeState {
    std::mutex mutex;
    std::filesystem::path folder;  // of the claim; where a window that does not drain wakes
    std::function<void()> on_wake;
    bool action_set = false;
    bool wake_waiting = false;  // read before the action was set: acted on when it is
};

WakeState& wake_state() {
    static auto* s = new WakeState;
    return *s;
}

int lock_file(int fd, int operation) {
    int rc;
    do {
        rc = ::flock(fd, operation);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

bool is_fifo(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
}

// Opens the wake FIFO of `folder` for reading, made first when it is missing. O_RDWR keeps a
// writer open on it, so the open does not wait for one and a read never sees the end of file
// when a waking window closes its end. Something else under the name is replaced once.
int open_wake_fifo(const std::filesystem::path& folder) {
    const std::filesystem::path file = folder / kWakeFile;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (::mkfifo(file.c_str(), 0600) != 0 && errno != EEXIST) break;
        const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0 && is_fifo(fd)) return fd;
        if (fd >= 0) ::close(fd);
        ::unlink(file.c_str());
    }
    util::logger("cases::sync").warn("other windows cannot wake this one: {}: {}", file.string(),
                                     util::sys_error(errno));
    return -1;
}

void run_wake_action(const std::function<void()>& on_wake) {
    try {
        on_wake();
    } catch (const std::exception& e) {
        util::logger("cases::sync").warn("run after a wake from another window failed: {}", e.what());
    }
}

// One wake read: the action runs, or, while it is not set yet, the wake waits for it.
void take_wake(WakeState& s) {
    std::function<void()> on_wake;
    {
        std::lock_guard lock(s.mutex);
        if (!s.action_set) {
            s.wake_waiting = true;
            return;
        }
        on_wake = s.on_wake;
    }
    run_wake_action(on_wake);
}

void listen_loop(int fd) {
    // One read takes every wake waiting (up to a page of them), and the action only starts
    // drains elsewhere: the pipe is read again at once, and a burst of wakes costs one read per
    // page and one run.
    char bytes[4096];
    for (;;) {
        const ssize_t n = ::read(fd, bytes, sizeof bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            util::logger("cases::sync").warn("wakes from other windows no longer read: {}", util::sys_error(errno));
            return;
        }
        take_wake(wake_state());
    }
}

// This process holds the lock from now on: it opens the FIFO and reads it from here on, so a
// wake is read even while the action is not set yet (while the start-up housekeeping runs).
void hold_wake_fifo(const std::filesystem::path& folder) {
    const int fd = open_wake_fifo(folder);
    WakeState& s = wake_state();
    {
        std::lock_guard lock(s.mutex);
        s.folder = folder;
    }
    if (fd < 0) return;
    std::thread t = util::spawn_named("cases-outbox-wake", [fd] { listen_loop(fd); });
    if (t.joinable()) t.detach();
    else util::logger("cases::sync").warn("other windows cannot wake this one: no listening thread");
}

// Writes one byte to the FIFO. A reader that ends between the open and the write makes the
// write fail with EPIPE and raise SIGPIPE, which would end this process: the signal is blocked
// on this thread for the write and taken back if the write raised it.
void write_wake(int fd) {
    sigset_t pipe_only;
    sigset_t before;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    if (::pthread_sigmask(SIG_BLOCK, &pipe_only, &before) != 0) return;
    sigset_t pending;
    sigemptyset(&pending);
    const bool was_pending = ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    const char byte = 1;
    ssize_t rc;
    do {
        rc = ::write(fd, &byte, 1);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0 && errno == EPIPE && !was_pending) {
        const timespec now{0, 0};
        while (::sigtimedwait(&pipe_only, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    (void)::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace

bool claim_outboxes(const std::filesystem::path& folder, std::function<void()> on_taken) {
    // flock belongs to an open file: a second claim in this process would refuse itself.
    if (g_asked.exchange(true)) return !g_refused.load();
    // The descriptor stays open (and the lock held) until the process ends.
    const int fd = ::open((folder / "outboxes.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return true;
    if (lock_file(fd, LOCK_EX | LOCK_NB) == 0) {
        hold_wake_fifo(folder);
        return true;
    }
    if (errno != EWOULDBLOCK) {
        ::close(fd);
        return true;
    }
    {
        WakeState& s = wake_state();
        std::lock_guard lock(s.mutex);
        s.folder = folder;
    }
    g_refused.store(true);
    // Waits in the kernel for the holder to let go: no polling, no work while it waits.
    std::thread t = util::spawn_named("cases-outbox-claim", [fd, folder, on_taken = std::move(on_taken)] {
        if (lock_file(fd, LOCK_EX) != 0) {
            util::logger("cases::sync").warn("outbox lock not taken over: errno {}", errno);
            ::close(fd);
            return;
        }
        // Listening before draining: work queued after this run's listing wakes it again.
        hold_wake_fifo(folder);
        g_refused.store(false);
        util::logger("cases::sync").info("outbox lock taken over; this window drains the outboxes now");
        if (on_taken) on_taken();
    });
    if (t.joinable()) t.detach();
    else ::close(fd);
    return false;
}

bool owns_outboxes() { return !g_refused.load(); }

void listen_for_outbox_wakes(std::function<void()> on_wake) {
    WakeState& s = wake_state();
    bool waiting = false;
    {
        std::lock_guard lock(s.mutex);
        if (s.action_set) return;
        s.action_set = true;
        s.on_wake = std::move(on_wake);
        waiting = std::exchange(s.wake_waiting, false);
    }
    // Wakes read before now are one run, started from this thread.
    if (waiting) run_wake_action(s.on_wake);
}

void wake_outbox_owner() {
    if (!g_refused.load()) return;
    std::filesystem::path folder;
    {
        WakeState& s = wake_state();
        std::lock_guard lock(s.mutex);
        folder = s.folder;
    }
    // ENOENT, ENXIO: nobody listens now. A full pipe (EAGAIN) holds wakes not yet read.
    const int fd = ::open((folder / kWakeFile).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return;
    if (is_fifo(fd)) write_wake(fd);
    ::close(fd);
}

}  // namespace cases::sync
