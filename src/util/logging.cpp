/*
 * Keeps a map of named loggers that share one hub, so a logger handed out before init_logging
 * starts working once an output is installed. init_logging picks the file or stderr, and install()
 * attaches it, stores the filter and brings existing loggers to their levels. Loggers created
 * later read the stored filter. The state's mutex guards the map and the filter.
 */
#include "util/logging.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <spdlog/spdlog.h>

#include "util/atomic_file.hpp"
#include "util/log_file.hpp"
#include "util/log_filter.hpp"
#include "util/log_sink.hpp"

namespace util {
namespace {

struct LogState {
    std::mutex mutex;
    std::shared_ptr<LogHub> hub = std::make_shared<LogHub>();
    std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers;
    std::optional<LogFilter> filter;  // set once an output is installed
    std::atomic<bool> rotated{false};
};

// Never destroyed: threads may log while static objects are torn down.
LogState& state() {
    static LogState* s = new LogState();
    return *s;
}

// The caller holds s.mutex, which is not recursive; that is why install() calls this and not
// logger(). The reference stays valid after unlocking, as entries are not erased and the state is
// never destroyed.
spdlog::logger& logger_locked(LogState& s, std::string_view module) {
    auto it = s.loggers.find(module);
    if (it == s.loggers.end()) {
        auto l = std::make_shared<spdlog::logger>(std::string(module), s.hub);
        // Until a filter exists the level is off, so records are rejected in the logger itself.
        l->set_level(s.filter ? s.filter->level_for(module) : spdlog::level::off);
        it = s.loggers.emplace(std::string(module), std::move(l)).first;
    }
    return *it->second;
}

// Installs `out` with `filter` unless an output is installed already (then both are dropped).
void install(std::shared_ptr<spdlog::sinks::sink> out, LogFilter filter) {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    // Returning before the filter is touched keeps a later call from changing the levels of the
    // installed output.
    if (!s.hub->install(std::move(out))) return;
    s.filter = std::move(filter);
    for (auto& [name, l] : s.loggers) l->set_level(s.filter->level_for(name));
    // Creates the default logger if nobody asked for it yet, so the find below cannot miss.
    logger_locked(s, kDefaultLogTarget);
    spdlog::set_default_logger(s.loggers.find(kDefaultLogTarget)->second);
}

// Colour codes on `fd` as QUORVALEN_LOG_STYLE and the kind of output decide.
bool colour_for(int fd) { return use_colour(parse_colour_style(std::getenv(kLogStyleVar)), ::isatty(fd) == 1); }

void install_stderr_fallback() {
    const char* filter = std::getenv(kLogFilterVar);
    install(std::make_shared<LineSink>(STDERR_FILENO, LogTime::seconds, colour_for(STDERR_FILENO)),
            filter ? LogFilter::parse(filter) : LogFilter());
}

}  // namespace

spdlog::logger& logger(std::string_view module) {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    return logger_locked(s, module);
}

void init_logging(const Result<std::filesystem::path>& dir) {
    if (!dir) {
        install_stderr_fallback();
        return;
    }
    (void)create_private_dir(*dir);  // a failure shows in the open below
    const std::filesystem::path log = *dir / kLogFileName;
    // The flag is set even when the log was small enough to stay, so a later call does not rotate
    // a file that is in use. This must precede the open below.
    if (!state().rotated.exchange(true)) rotate_log_if_large(log, *dir / kPrevLogFileName);

    UniqueFd fd = open_log_file(log);
    if (!fd) {
        install_stderr_fallback();
        return;
    }
    const char* filter = std::getenv(kLogFilterVar);
    // The terminal check needs the descriptor, so it comes before release() passes ownership to
    // the sink.
    const bool colour = colour_for(fd.get());
    install(std::make_shared<LineSink>(fd.release(), LogTime::millis, colour),
            LogFilter::parse(filter ? filter : kDefaultLogFilter));
}

}  // namespace util
