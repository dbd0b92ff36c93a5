/*
 * Prefixes a description, passes it to a replaceable hook held in an atomic, and aborts if the
 * hook returns.
 */
#include "util/fatal_error.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace util {

namespace {

void write_to_stderr(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

std::atomic<FatalErrorHook> g_hook{&write_to_stderr};

}  // namespace

// Null becomes the default here, so fatal_error can call the loaded pointer unchecked.
void set_fatal_error_hook(FatalErrorHook hook) { g_hook.store(hook != nullptr ? hook : &write_to_stderr); }

void fatal_error(std::string_view description) {
    std::string text = "Quorvalen panic:\n";
    text += description;
    g_hook.load()(text);
    std::abort();
}

}  // namespace util
