#include "main/fatal_report.hpp"

#include <atomic>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "platform/message_box.hpp"
#include "util/fatal_error.hpp"

namespace qrv_main {

void show_fatal_error(std::string_view text) {
    // stderr first: it is the record that survives when the box cannot be shown or closed.
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    (void)platform::show_error_box(kProductName, text);
}

std::string describe_exception(const std::exception_ptr& error) {
    if (!error) return "terminate called without an active exception";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return std::string("uncaught exception: ") + e.what();
    } catch (...) {
        return "uncaught exception of unknown type";
    }
}

std::string panic_report(const std::exception_ptr& error) {
    std::string text(kPanicHeading);
    text += '\n';
    text += describe_exception(error);
    return text;
}

namespace {

[[noreturn]] void on_terminate() noexcept {
    // One report per process: a terminate on another thread waits for the first report to end
    // the process; one raised while reporting on the same thread (out of memory in the box)
    // aborts at once instead of looping.
    static std::atomic<bool> reporting{false};
    static std::atomic<std::thread::id> reporter{};
    if (reporting.exchange(true)) {
        if (reporter.load() == std::this_thread::get_id()) std::abort();
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
    reporter.store(std::this_thread::get_id());
    show_fatal_error(panic_report(std::current_exception()));
    std::abort();
}

void report_fatal_text(const std::string& text) { show_fatal_error(text); }

}  // namespace

void install_panic_hook() {
    std::set_terminate(&on_terminate);
    util::set_fatal_error_hook(&report_fatal_text);
}

}  // namespace qrv_main
