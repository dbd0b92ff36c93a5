#pragma once
// A host on 127.0.0.1 that takes connections, one at a time, reads whatever comes on them and
// never answers: an object store still waiting for the rest of a body it was promised. A client
// that stops sending short of the length it announced waits for an answer that never comes until
// the host stops, which ends the connection under way.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace cases_test {

class SilentHost {
public:
    SilentHost() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listener_, 4) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            return;
        }
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~SilentHost() {
        stop();
        if (listener_ >= 0) ::close(listener_);
    }
    SilentHost(const SilentHost&) = delete;
    SilentHost& operator=(const SilentHost&) = delete;

    // A URL of the host ("/obj" -> "http://127.0.0.1:<port>/obj"); port 0 when it could not listen.
    [[nodiscard]] std::string url(std::string_view path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
    }
    // Every byte read so far, over all connections.
    [[nodiscard]] uint64_t bytes_received() const { return received_.load(); }

    // Ends the connection under way and takes no more.
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            if (connection_ >= 0) ::shutdown(connection_, SHUT_RDWR);
        }
        if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
    }

private:
    void serve() {
        for (;;) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            {
                std::lock_guard lock(mutex_);
                if (stopping_) {
                    ::close(fd);
                    return;
                }
                connection_ = fd;
            }
            char buf[64 * 1024];
            for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) received_.fetch_add(static_cast<uint64_t>(n));
            {
                std::lock_guard lock(mutex_);
                connection_ = -1;
            }
            ::close(fd);
        }
    }

    int listener_ = -1;
    uint16_t port_ = 0;
    std::mutex mutex_;
    bool stopping_ = false;
    int connection_ = -1;
    std::atomic<uint64_t> received_{0};
    std::thread thread_;
};

}  // namespace cases_test
