/*
 * Gives a push its turn by locking a process-wide mutex, then an flock on a file; a busy lock ends
 * a non-waiting call with nothing, while any other file lock failure still yields a turn.
 */
#include "cases/sync/push_turn.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "cases/config_folder.hpp"
#include "util/logging.hpp"
#include "util/sys_error.hpp"

namespace cases::sync {

std::optional<PushTurn> take_push_turn(TurnWait wait) {
    // Never destroyed: detached drain threads may reach it while the process ends.
    static auto* pushes = new std::mutex;
    std::unique_lock in_process(*pushes, std::defer_lock);
    if (wait == TurnWait::Yes) in_process.lock();
    else if (!in_process.try_lock()) return std::nullopt;
    util::UniqueFd file;
    if (const auto dir = config_folder()) {
        const auto lock = *dir / kPushLockFile;
        // An flock belongs to the open file description, so without O_CLOEXEC a child program
        // could inherit it and keep the turn taken.
        file = util::UniqueFd(::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    }
    if (!file) {
        util::logger("cases::sync").warn("push lock: {}; one push at a time in this window only", util::sys_error(errno));
        return PushTurn(std::move(in_process), std::move(file));
    }
    const int how = wait == TurnWait::Yes ? LOCK_EX : LOCK_EX | LOCK_NB;
    int locked = 0;
    // A signal can interrupt the wait; without the retry the push would go on without the file
    // lock.
    while ((locked = ::flock(file.get(), how)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
        if (wait == TurnWait::No && errno == EWOULDBLOCK) return std::nullopt;
        util::logger("cases::sync").warn("push lock: {}; one push at a time in this window only", util::sys_error(errno));
    }
    return PushTurn(std::move(in_process), std::move(file));
}

}  // namespace cases::sync
