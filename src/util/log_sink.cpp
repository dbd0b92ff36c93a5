/*
 * Formats records into lines for a descriptor, and lets loggers exist before their output does.
 * LogHub forwards through an atomic pointer that install() sets once, so logging takes no hub
 * lock.
 */
#include "util/log_sink.hpp"

#include <unistd.h>

#include <string_view>

#include "util/fd_write.hpp"

namespace util {

LineSink::LineSink(int fd, LogTime precision, bool colour)
    : fd_(fd), precision_(precision), colour_(colour) {}

LineSink::~LineSink() {
    // Descriptors 0 to 2 belong to the whole process and stay open.
    if (fd_ > STDERR_FILENO) ::close(fd_);
}

void LineSink::log(const spdlog::details::log_msg& msg) {
    const std::string line = format_log_line(
        msg.time, msg.level, std::string_view(msg.logger_name.data(), msg.logger_name.size()),
        std::string_view(msg.payload.data(), msg.payload.size()), precision_, colour_);
    // Formatting is done before locking; the lock only keeps lines of different threads from
    // mixing.
    std::lock_guard lock(mutex_);
    // A write error is not reported: there is nowhere left to report it.
    (void)write_all(fd_, line);
}

bool LogHub::install(std::shared_ptr<spdlog::sinks::sink> out) {
    std::lock_guard lock(install_mutex_);
    if (owner_) return false;
    owner_ = std::move(out);
    // Published last, once owner_ keeps the sink alive; it is not replaced afterwards, so log()
    // can use the raw pointer.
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
