#include "util/log_sink.hpp"

#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace util {

LineSink::LineSink(int fd, LogTime precision, bool colour)
    : fd_(fd), precision_(precision), colour_(colour) {}

LineSink::~LineSink() {
    if (fd_ > STDERR_FILENO) ::close(fd_);
}

void LineSink::log(const spdlog::details::log_msg& msg) {
    const std::string line = format_log_line(
        msg.time, msg.level, std::string_view(msg.logger_name.data(), msg.logger_name.size()),
        std::string_view(msg.payload.data(), msg.payload.size()), precision_, colour_);
    std::lock_guard lock(mutex_);
    std::string_view rest = line;
    // A write error is not reported: there is nowhere left to report it.
    while (!rest.empty()) {
        ssize_t n = ::write(fd_, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
}

bool LogHub::install(std::shared_ptr<spdlog::sinks::sink> out) {
    std::lock_guard lock(install_mutex_);
    if (owner_) return false;
    owner_ = std::move(out);
    target_.store(owner_.get());
    return true;
}

void LogHub::log(const spdlog::details::log_msg& msg) {
    if (spdlog::sinks::sink* out = target_.load()) out->log(msg);
}

void LogHub::flush() {
    if (spdlog::sinks::sink* out = target_.load()) out->flush();
}

}  // namespace util
