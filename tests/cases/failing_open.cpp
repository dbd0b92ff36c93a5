/*
 * Keeps one armed failure (a path suffix, an error, a count) and spends it as matching opens
 * arrive. The replacement open() asks armed_error first, then either sets errno and returns -1 or
 * forwards to the next definition that dlsym finds.
 */
#include "failing_open.hpp"

#include <dlfcn.h>
#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <mutex>
#include <string>

namespace {

std::mutex g_mutex;
std::string g_name;
int g_error = 0;
std::atomic<int> g_left{0};

// Whether this open is one of the armed failures (then it is counted), and its error.
int armed_error(const char* path) {
    if (g_left.load() == 0 || path == nullptr) return 0;
    std::lock_guard lock(g_mutex);
    // Checked again under the lock, as another thread may have spent the last failure since the
    // first look.
    if (g_left.load() == 0 || !std::string_view(path).ends_with(g_name)) return 0;
    g_left.fetch_sub(1);
    return g_error;
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
    using Open = int (*)(const char*, int, ...);
    static const auto real = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "open"));
    mode_t mode = 0;
    // Reading mode when the caller passed none would be undefined.
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    if (const int err = armed_error(path); err != 0) {
        errno = err;
        return -1;
    }
    return real(path, flags, mode);
}

namespace cases_test {

void fail_next_opens(std::string_view name, int error, int times) {
    std::lock_guard lock(g_mutex);
    g_name = std::string(name);
    g_error = error;
    g_left.store(std::max(times, 0));
}

int open_failures_left() { return g_left.load(); }

}  // namespace cases_test
