#pragma once
// The records one module logs while a capture lives, for a test that checks that a step said in
// the log what it did. The module's logger gets a sink of ours the first time (kept for the
// process: a worker may log through the logger at any time) and, while a capture lives, a level
// that lets info and above through; the level it had comes back when the capture goes.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/sink.h>

#include "util/logging.hpp"

namespace test_support {

class LogCapture {
public:
    explicit LogCapture(std::string_view module) : logger_(util::logger(module)), level_(logger_.level()) {
        sink_ = sink_of(logger_);
        sink_->start();
        logger_.set_level(spdlog::level::info);
    }
    ~LogCapture() {
        logger_.set_level(level_);
        sink_->stop();
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // "<level>: <text>" for each record so far, in order ("warning: …").
    [[nodiscard]] std::vector<std::string> lines() const { return sink_->lines(); }
    // Whether a record of that level holds every one of `parts`.
    [[nodiscard]] bool logged(spdlog::level::level_enum level, const std::vector<std::string>& parts) const {
        const std::string prefix = fmt::format("{}: ", spdlog::level::to_string_view(level));
        for (const std::string& line : lines()) {
            if (!line.starts_with(prefix)) continue;
            bool all = true;
            for (const std::string& p : parts) all = all && line.find(p) != std::string::npos;
            if (all) return true;
        }
        return false;
    }

private:
    class Sink final : public spdlog::sinks::sink {
    public:
        void log(const spdlog::details::log_msg& msg) override {
            std::lock_guard lock(mutex_);
            if (!on_) return;
            lines_.push_back(fmt::format("{}: {}", spdlog::level::to_string_view(msg.level),
                                         std::string_view(msg.payload.data(), msg.payload.size())));
        }
        void flush() override {}
        void set_pattern(const std::string&) override {}
        void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

        void start() {
            std::lock_guard lock(mutex_);
            lines_.clear();
            on_ = true;
        }
        void stop() {
            std::lock_guard lock(mutex_);
            on_ = false;
        }
        [[nodiscard]] std::vector<std::string> lines() const {
            std::lock_guard lock(mutex_);
            return lines_;
        }

    private:
        mutable std::mutex mutex_;
        bool on_ = false;
        std::vector<std::string> lines_;
    };

    // The logger's sink of ours, added the first time.
    static std::shared_ptr<Sink> sink_of(spdlog::logger& logger) {
        for (const auto& s : logger.sinks()) {
            if (auto ours = std::dynamic_pointer_cast<Sink>(s)) return ours;
        }
        auto ours = std::make_shared<Sink>();
        logger.sinks().push_back(ours);
        return ours;
    }

    spdlog::logger& logger_;
    spdlog::level::level_enum level_;
    std::shared_ptr<Sink> sink_;
};

}  // namespace test_support
