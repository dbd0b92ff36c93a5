#pragma once
// The spdlog sinks behind the program's loggers.
//   LineSink: writes each record as one formatted line (log_format.hpp) straight to a file
//             descriptor, unbuffered, so nothing is lost when the process dies.
//   LogHub:   the one sink every named logger holds from its creation; it forwards to the
//             output installed once by init_logging and drops records until then.

#include <atomic>
#include <memory>
#include <mutex>

#include <spdlog/sinks/sink.h>

#include "util/log_format.hpp"
#include "util/unique_fd.hpp"

namespace util {

class LineSink final : public spdlog::sinks::sink {
public:
    // Owns `fd` (closes it) unless it is a standard stream.
    LineSink(int fd, LogTime precision, bool colour);
    ~LineSink() override;

    void log(const spdlog::details::log_msg& msg) override;
    void flush() override {}
    // The line format is fixed; spdlog patterns do not apply.
    void set_pattern(const std::string&) override {}
    void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

private:
    std::mutex mutex_;
    int fd_;
    LogTime precision_;
    bool colour_;
};

class LogHub final : public spdlog::sinks::sink {
public:
    // Installs the output; false (and `out` dropped) when one is installed already.
    bool install(std::shared_ptr<spdlog::sinks::sink> out);
    [[nodiscard]] bool installed() const { return target_.load() != nullptr; }

    void log(const spdlog::details::log_msg& msg) override;
    void flush() override;
    void set_pattern(const std::string&) override {}
    void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

private:
    std::mutex install_mutex_;
    std::shared_ptr<spdlog::sinks::sink> owner_;   // keeps the output alive for the process
    std::atomic<spdlog::sinks::sink*> target_{nullptr};
};

}  // namespace util
