#include "cases/sync/outbox_owner.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace cases::sync {

namespace {

std::atomic<bool> g_refused{false};
std::atomic<bool> g_asked{false};

}  // namespace

bool claim_outboxes(const std::filesystem::path& folder) {
    // flock belongs to an open file: a second claim in this process would refuse itself.
    if (g_asked.exchange(true)) return !g_refused.load();
    // The descriptor stays open (and the lock held) until the process ends.
    const int fd = ::open((folder / "outboxes.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return true;
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) return true;
    const bool held_elsewhere = errno == EWOULDBLOCK;
    ::close(fd);
    if (held_elsewhere) g_refused.store(true);
    return !held_elsewhere;
}

bool owns_outboxes() { return !g_refused.load(); }

}  // namespace cases::sync
