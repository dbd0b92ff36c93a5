#include "platform/network_change.hpp"

#include <gtest/gtest.h>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "support/deadline.hpp"

namespace platform {
namespace {

using namespace std::chrono_literals;

// Brings the loopback interface of the calling thread's network namespace up.
bool loopback_up() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq req{};
    std::strncpy(req.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &req) == 0;
    req.ifr_flags = static_cast<short>(req.ifr_flags | IFF_UP);
    ok = ok && ::ioctl(fd, SIOCSIFFLAGS, &req) == 0;
    ::close(fd);
    return ok;
}

// Runs in a private network namespace so that the change it makes touches nothing else: the
// namespace belongs to one thread, and the watch's socket is opened in it.
TEST(NetworkChange, LoopbackComingUpIsReported) {
    std::atomic<int> changes{0};
    std::string skip_reason;
    std::string failure;
    std::thread worker([&] {
        if (::unshare(CLONE_NEWNET) != 0) {
            skip_reason = std::string("no private network namespace: ") + std::strerror(errno);
            return;
        }
        auto watch = watch_network_changes([&] { changes.fetch_add(1); });
        if (!watch) {
            failure = watch.error();
            return;
        }
        if (!loopback_up()) {
            failure = "could not bring lo up";
            return;
        }
        for (const test_support::Deadline patience; !patience.passed() && changes.load() == 0;) std::this_thread::sleep_for(10ms);
        // Destroying the watch stops and joins its thread.
    });
    worker.join();
    if (!skip_reason.empty()) GTEST_SKIP() << skip_reason;
    ASSERT_TRUE(failure.empty()) << failure;
    EXPECT_GE(changes.load(), 1);
}

TEST(NetworkChange, StopsPromptlyWithoutChanges) {
    auto watch = watch_network_changes([] {});
    ASSERT_TRUE(watch.has_value()) << watch.error();
    const auto t0 = std::chrono::steady_clock::now();
    watch->reset();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
}

}  // namespace
}  // namespace platform
