#include "cases/sync/outbox_owner.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "util/background_job.hpp"
#include "util/logging.hpp"

namespace cases::sync {

namespace {

std::atomic<bool> g_refused{false};
std::atomic<bool> g_asked{false};

int lock_file(int fd, int operation) {
    int rc;
    do {
        rc = ::flock(fd, operation);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

}  // namespace

bool claim_outboxes(const std::filesystem::path& folder, std::function<void()> on_taken) {
    // flock belongs to an open file: a second claim in this process would refuse itself.
    if (g_asked.exchange(true)) return !g_refused.load();
    // The descriptor stays open (and the lock held) until the process ends.
    const int fd = ::open((folder / "outboxes.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return true;
    if (lock_file(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK) {
        ::close(fd);
        return true;
    }
    g_refused.store(true);
    // Waits in the kernel for the holder to let go: no polling, no work while it waits.
    std::thread t = util::spawn_named("cases-outbox-claim", [fd, on_taken = std::move(on_taken)] {
        if (lock_file(fd, LOCK_EX) != 0) {
            util::logger("cases::sync").warn("outbox lock not taken over: errno {}", errno);
            ::close(fd);
            return;
        }
        g_refused.store(false);
        util::logger("cases::sync").info("outbox lock taken over; this window drains the outboxes now");
        if (on_taken) on_taken();
    });
    if (t.joinable()) t.detach();
    else ::close(fd);
    return false;
}

bool owns_outboxes() { return !g_refused.load(); }

}  // namespace cases::sync
