// Processes with posix_spawn, pidfd_open and poll.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <string_view>
#include <thread>

#include "platform/process.hpp"
#include "util/atomic_file.hpp"
#include "util/background_job.hpp"
#include "util/sys_error.hpp"

extern char** environ;

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;
// Step of the waits used when the kernel offers no pidfd.
constexpr auto kPollStep = std::chrono::milliseconds(10);

// now + timeout, saturated so that a huge timeout means "no limit" instead of overflowing.
Clock::time_point deadline_after(std::chrono::milliseconds timeout) {
    const auto now = Clock::now();
    // A zero or negative timeout means that the deadline has already come: the callers look once
    // and give up.
    if (timeout <= std::chrono::milliseconds::zero()) return now;
    if (timeout >= std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - now)) {
        return Clock::time_point::max();
    }
    return now + timeout;
}

// Calls the kernel directly, so no libc wrapper is needed. Gives -1 with errno set on failure,
// ENOSYS where the kernel lacks the call.
int pidfd_open(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// Fills either the exit code or the signal, never both. The waitpid calls here do not ask for
// stopped children, so the status is that of an ended process.
ExitStatus decode(int wait_status) {
    ExitStatus s;
    if (WIFEXITED(wait_status)) s.code = WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) s.signal = WTERMSIG(wait_status);
    return s;
}

// The inherited environment with `overrides` replacing or adding variables.
std::vector<std::string> child_environment(const SpawnOptions& options) {
    std::vector<std::string> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        std::string_view entry(*e);
        // An entry without '=' is compared whole, as find then gives npos.
        std::string_view name = entry.substr(0, entry.find('='));
        bool replaced = std::any_of(options.env_overrides.begin(), options.env_overrides.end(),
                                    [&](const auto& kv) { return kv.first == name; });
        if (!replaced) env.emplace_back(entry);
    }
    for (const auto& [name, value] : options.env_overrides) env.push_back(name + "=" + value);
    return env;
}

// Builds the null-terminated array that exec expects. The pointers lead into the given strings,
// which must stay alive and unchanged until the spawn is done.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Polls the pidfd until readable (the process ended) or the timeout; true when it ended.
util::Result<bool> poll_pidfd(int fd, std::chrono::milliseconds timeout) {
    const auto deadline = deadline_after(timeout);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The cast drops fractions, so 1 is added to round up: 2.4 ms left becomes 2, then 3. A
        // zero timeout therefore polls for up to about 1 ms. Waits beyond INT_MAX milliseconds are
        // done in several rounds of the loop.
        const auto ms = static_cast<int>(std::clamp<long long>(left.count() + 1, 0, INT_MAX));
        pollfd p{fd, POLLIN, 0};
        const int n = ::poll(&p, 1, ms);
        if (n > 0) return true;
        // poll may wake a little before the deadline: only a wait that reached it is a timeout.
        if (n == 0 && Clock::now() >= deadline) return false;
        if (n < 0 && errno != EINTR) return util::fail("wait: poll: {}", util::sys_error(errno));
    }
}

// For a process we cannot wait on: true once it no longer exists.
bool gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

// The source is left with pid -1 and no child, so its destructor will not reap the process that
// now belongs to this handle.
ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::move(other.pidfd_)),
      child_(std::exchange(other.child_, false)),
      ended_(other.ended_),
      status_(other.status_) {}

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept {
    if (this != &other) {
        // The process held so far is about to be forgotten; if it is a child that has already
        // ended, this is the last chance to collect it.
        try_reap_now();
        pid_ = std::exchange(other.pid_, -1);
        pidfd_ = std::move(other.pidfd_);
        child_ = std::exchange(other.child_, false);
        ended_ = other.ended_;
        status_ = other.status_;
    }
    return *this;
}

// Neither kills nor waits: a child still running goes on, and this handle will not reap it later.
ProcessHandle::~ProcessHandle() { try_reap_now(); }

void ProcessHandle::try_reap_now() {
    // A reaped pid may be given to a new process, so waitpid must not be called on it again.
    if (!child_ || ended_ || pid_ <= 0) return;
    int st = 0;
    if (::waitpid(pid_, &st, WNOHANG) == pid_) {
        ended_ = true;
        status_ = decode(st);
    }
}

// Starts the program, which is looked up in PATH when its name has no slash, and returns a handle
// that owns the child. The caller should reap it, directly or through wait_for.
util::Result<ProcessHandle> spawn(const SpawnOptions& options) {
    if (options.argv.empty()) return util::fail("spawn: empty argument list");
    for (const auto& [name, value] : options.env_overrides) {
        // The name ends at the first '=' in an environment entry: name "A=B" with value "c" would
        // become "A=B=c" and be read as variable A.
        if (name.empty() || name.find('=') != std::string::npos) {
            return util::fail("spawn {}: bad environment name \"{}\"", options.argv[0], name);
        }
    }
    // Copied because posix_spawnp takes non-const char pointers, while the options are const.
    std::vector<std::string> args = options.argv;
    std::vector<std::string> env = child_environment(options);
    std::vector<char*> argv = pointers(args);
    std::vector<char*> envp = pointers(env);

    // The child starts with no blocked signals and SIGPIPE at its default, whatever this
    // process (which may ignore SIGPIPE for its sockets) has set.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, pipe;
    sigemptyset(&none);
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &pipe);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 onto 1 clears close-on-exec there, so a pipe made with O_CLOEXEC works.
    if (options.stdout_fd >= 0) posix_spawn_file_actions_adddup2(&actions, options.stdout_fd, STDOUT_FILENO);

    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // posix_spawnp returns its error number instead of setting errno.
    if (rc != 0) return util::fail("spawn {}: {}", options.argv[0], util::sys_error(rc));

    ProcessHandle h;
    h.pid_ = pid;
    h.child_ = true;
    // Our unreaped child cannot be replaced by another process under this pid, so the pidfd
    // refers to it even if it has already exited. Without pidfd support waits fall back to
    // waitpid polling.
    h.pidfd_.reset(pidfd_open(pid));
    return h;
}

// Opens a process that need not be a child. Its end can be seen, but its exit status cannot be
// read, so reap and terminate refuse such a handle.
util::Result<ProcessHandle> open_process(pid_t pid) {
    if (pid <= 0) return util::fail("open process {}: invalid id", pid);
    ProcessHandle h;
    h.pid_ = pid;
    h.pidfd_.reset(pidfd_open(pid));
    if (!h.pidfd_) {
        const int err = errno;
        // ENOSYS only says that there are no pidfds, so the process is looked up with kill
        // instead. Other errors, such as ESRCH for a missing process, are final.
        if (err != ENOSYS || gone(pid)) {
            return util::fail("open process {}: {}", pid, util::sys_error(err == ENOSYS ? ESRCH : err));
        }
    }
    return h;
}

// True when the process ended within the timeout, false when it still runs. A child is also reaped
// here, and its status stays in the handle for a later reap.
util::Result<bool> wait_for(ProcessHandle& p, std::chrono::milliseconds timeout) {
    if (p.ended_) return true;
    if (p.pid_ <= 0) return util::fail("wait: no process");
    if (p.pidfd_) {
        const bool ended = QRV_TRY_CTX(poll_pidfd(p.pidfd_.get(), timeout), "wait");
        if (!ended) return false;
        // For a process that is not a child, the readable pidfd is all there is to learn.
        if (!p.child_) {
            p.ended_ = true;
            return true;
        }
        (void)QRV_TRY_CTX(reap(p), "wait");
        return true;
    }
    const auto deadline = deadline_after(timeout);
    for (;;) {
        // Checked before the deadline, so a zero timeout still notices a process that has ended.
        if (!is_running(p)) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kPollStep);
    }
}

// Not a pure query: a child found to have ended is reaped on the spot and its status stored. An
// empty handle counts as not running.
bool is_running(ProcessHandle& p) {
    if (p.ended_ || p.pid_ <= 0) return false;
    if (p.child_) {
        p.try_reap_now();
        return !p.ended_;
    }
    if (p.pidfd_) {
        pollfd pfd{p.pidfd_.get(), POLLIN, 0};
        // A pidfd becomes readable when its process ends; the timeout of 0 makes this a mere look.
        if (::poll(&pfd, 1, 0) > 0) p.ended_ = true;
    } else if (gone(p.pid_)) {
        p.ended_ = true;
    }
    return !p.ended_;
}

// Blocks until the child ends. The status is stored, so a second call, or one after is_running has
// already collected the child, returns it without another waitpid.
util::Result<ExitStatus> reap(ProcessHandle& p) {
    if (p.status_) return *p.status_;
    if (!p.child_) return util::fail("reap {}: not a child of this process", p.pid_);
    int st = 0;
    for (;;) {
        const pid_t r = ::waitpid(p.pid_, &st, 0);
        if (r == p.pid_) break;
        if (r < 0 && errno == EINTR) continue;
        return util::fail("reap {}: {}", p.pid_, util::sys_error(errno));
    }
    p.ended_ = true;
    p.status_ = decode(st);
    return *p.status_;
}

// For callers that want only the pid: a detached thread holds the handle and waits for the child,
// so that no zombie is left.
util::Result<pid_t> spawn_unattended(const SpawnOptions& options) {
    auto child = spawn(options);
    if (!child) return std::unexpected(std::move(child).error());
    // Read before the handle is moved, which resets the pid in the source to -1.
    const pid_t pid = child->pid();
    auto handle = std::make_shared<ProcessHandle>(std::move(*child));
    std::thread reaper = util::spawn_named("child-reaper", [handle] { (void)reap(*handle); });
    if (reaper.joinable()) reaper.detach();
    return pid;
}

// Limited to children because the pid of an unreaped child cannot be reused, so the signal cannot
// hit a stranger. A child that has already ended counts as success.
util::Status terminate(ProcessHandle& p) {
    if (!p.child_) return util::fail("terminate {}: not a child of this process", p.pid_);
    if (!is_running(p)) return {};
    if (::kill(p.pid_, SIGKILL) != 0 && errno != ESRCH) {
        return util::fail("terminate {}: {}", p.pid_, util::sys_error(errno));
    }
    // SIGKILL cannot be caught, so the wait ends once the kernel has taken the process down.
    if (auto reaped = reap(p); !reaped) return std::unexpected(std::move(reaped).error());
    return {};
}

util::Result<std::filesystem::path> exe_path_from_link(const std::filesystem::path& link) {
    std::error_code ec;
    std::filesystem::path target = std::filesystem::read_symlink(link, ec);
    if (ec) return util::fail("executable path {}: {}", link.string(), ec.message());
    constexpr std::string_view kDeleted = " (deleted)";
    const std::string& s = target.native();
    // Linux appends this suffix to the link target when the running file was removed or replaced.
    // A file really named that way exists under the full name and keeps it.
    if (s.ends_with(kDeleted) && !std::filesystem::exists(target, ec)) {
        return std::filesystem::path(s.substr(0, s.size() - kDeleted.size()));
    }
    return target;
}

namespace {

// Longer command lines are not read.
constexpr uint64_t kMaxCommandLineBytes = 1u << 20;

// Each argument ends with a NUL, so "ls\0-l\0" gives "ls" and "-l" with no empty entry at the end.
// Empty arguments in the middle are kept.
std::vector<std::string> split_nul(std::string_view raw) {
    std::vector<std::string> out;
    while (!raw.empty()) {
        const size_t end = raw.find('\0');
        out.emplace_back(raw.substr(0, end));
        if (end == std::string_view::npos) break;
        raw.remove_prefix(end + 1);
    }
    return out;
}

}  // namespace

// A snapshot of the other processes under /proc, which may start or end during the walk. If the
// folder cannot be opened the list is empty; an error on the way ends it early.
std::vector<ProcessCommand> other_process_commands() {
    std::vector<ProcessCommand> out;
    const std::string self = std::to_string(::getpid());
    std::error_code ec;
    std::filesystem::directory_iterator it("/proc", ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string pid = it->path().filename().string();
        // Only the all-digit names in /proc are processes.
        if (pid.empty() || pid == self || !std::ranges::all_of(pid, [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        auto raw = util::read_file(it->path() / "cmdline", kMaxCommandLineBytes);
        if (!raw) continue;  // gone meanwhile, or not ours to read
        // The working folder is given as the /proc link, not resolved, so it is valid only while
        // that process lives.
        out.push_back({split_nul(*raw), it->path() / "cwd"});
    }
    return out;
}

util::Result<std::filesystem::path> current_exe() { return exe_path_from_link("/proc/self/exe"); }

}  // namespace platform
