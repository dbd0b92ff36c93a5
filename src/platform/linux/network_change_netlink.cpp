// Network changes from the kernel's routing socket: link changes and IPv4/IPv6 address changes.

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <thread>

#include "platform/network_change.hpp"
#include "util/background_job.hpp"
#include "util/logging.hpp"
#include "util/sys_error.hpp"
#include "util/unique_fd.hpp"

namespace platform {

namespace {

// Route, neighbour and control messages do not count as a change.
bool is_change_message(uint16_t type) {
    return type == RTM_NEWLINK || type == RTM_DELLINK || type == RTM_NEWADDR || type == RTM_DELADDR;
}

// One thread sleeps on two descriptors: the netlink socket, and an eventfd that the destructor
// writes to end it. The handler runs on that thread, so it must not destroy the watch, which would
// make the thread join itself.
class NetlinkWatch final : public NetworkChangeWatch {
public:
    NetlinkWatch(util::UniqueFd socket, util::UniqueFd stop, std::function<void()> on_change)
        : socket_(std::move(socket)), stop_(std::move(stop)), on_change_(std::move(on_change)) {}

    // Kept apart from the constructor because the thread uses this object through its pointer,
    // which needs all members to be in place.
    util::Status start() {
        thread_ = util::spawn_named("network-change", [this] { loop(); });
        if (!thread_.joinable()) return util::fail("the watch thread could not be started");
        return {};
    }

    ~NetlinkWatch() override {
        // Adding 1 to a fresh eventfd counter cannot fail.
        const uint64_t one = 1;
        (void)!::write(stop_.get(), &one, sizeof one);
        // The descriptors and the handler are destroyed after this body, so the thread must have
        // ended by then. It is not joinable when start failed.
        if (thread_.joinable()) thread_.join();
    }

private:
    void loop() {
        for (;;) {
            std::array<pollfd, 2> fds = {pollfd{socket_.get(), POLLIN, 0}, pollfd{stop_.get(), POLLIN, 0}};
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR) continue;
                util::logger("platform::network_change").error("poll: {}", util::sys_error(errno));
                return;
            }
            // Looked at before the socket, so once a stop is seen, changes still waiting are not
            // reported.
            if (fds[1].revents != 0) return;
            // Draining first turns a burst of messages into a single call of the handler.
            if (fds[0].revents != 0 && drain()) notify();
        }
    }

    // Reads every datagram waiting on the socket; true when one of them reports a change. A
    // receive buffer overrun lost messages, which counts as a change.
    bool drain() {
        bool changed = false;
        alignas(nlmsghdr) std::array<char, 16384> buf;
        for (;;) {
            sockaddr_nl from{};
            iovec iov{buf.data(), buf.size()};
            msghdr msg{};
            msg.msg_name = &from;
            msg.msg_namelen = sizeof from;
            msg.msg_iov = &iov;
            msg.msg_iovlen = 1;
            // The socket itself is blocking; this flag makes the read return EAGAIN once the queue
            // is empty, instead of hanging where a stop would go unseen.
            const ssize_t n = ::recvmsg(socket_.get(), &msg, MSG_DONTWAIT);
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno == ENOBUFS) {
                    changed = true;
                    continue;
                }
                return changed;  // EAGAIN: drained
            }
            if (from.nl_pid != 0) continue;  // only the kernel speaks for the network
            // NLMSG_NEXT subtracts each message's length from this variable and NLMSG_OK tests
            // what remains, since one datagram can carry several messages.
            int len = static_cast<int>(n);
            for (auto* h = reinterpret_cast<nlmsghdr*>(buf.data()); NLMSG_OK(h, len); h = NLMSG_NEXT(h, len)) {
                if (is_change_message(h->nlmsg_type)) changed = true;
            }
        }
    }

    // An exception leaving the thread function would end the whole process, so it is logged and
    // the watch goes on.
    void notify() {
        try {
            on_change_();
        } catch (const std::exception& e) {
            util::logger("platform::network_change").error("change handler failed: {}", e.what());
        } catch (...) {
            util::logger("platform::network_change").error("change handler failed");
        }
    }

    util::UniqueFd socket_;
    util::UniqueFd stop_;
    std::function<void()> on_change_;
    std::thread thread_;
};

}  // namespace

util::Result<std::unique_ptr<NetworkChangeWatch>> watch_network_changes(std::function<void()> on_change) {
    util::UniqueFd sock(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (!sock) return util::fail("netlink socket: {}", util::sys_error(errno));
    sockaddr_nl addr{};
    addr.nl_family = AF_NETLINK;
    addr.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    // From here on the kernel queues matching messages on the socket, so changes that come before
    // the thread first polls are not lost.
    if (::bind(sock.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        return util::fail("netlink bind: {}", util::sys_error(errno));
    }
    util::UniqueFd stop(::eventfd(0, EFD_CLOEXEC));
    if (!stop) return util::fail("eventfd: {}", util::sys_error(errno));
    auto watch = std::make_unique<NetlinkWatch>(std::move(sock), std::move(stop), std::move(on_change));
    // On failure the watch is destroyed on return, which closes both descriptors.
    QRV_TRY_CTX(watch->start(), "network watch");
    return std::unique_ptr<NetworkChangeWatch>(std::move(watch));
}

}  // namespace platform
