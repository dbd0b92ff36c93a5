#pragma once
// Counts how many times the delivered-cases map is written (renamed into place) in a folder
// while a function runs, through inotify: the cost of an operation in copies of the map.

#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string_view>

#include "cases/sync/outbox_files.hpp"

namespace cases_test {

inline int delivered_map_writes(const std::filesystem::path& dir, const std::function<void()>& during) {
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0) return -1;
    // The names the map is renamed from tell its writes apart: consecutive events that are
    // alike would be merged into one.
    if (::inotify_add_watch(watch, dir.c_str(), IN_MOVED_FROM | IN_MOVED_TO) < 0) {
        ::close(watch);
        return -1;
    }
    during();
    int writes = 0;
    alignas(inotify_event) char buf[1 << 16];
    for (ssize_t n; (n = ::read(watch, buf, sizeof buf)) > 0;) {
        for (char* p = buf; p < buf + n;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(p);
            writes += (ev->mask & IN_MOVED_TO) != 0 && ev->len > 0 &&
                      std::string_view(ev->name) == cases::sync::kDeliveredFile;
            p += sizeof(inotify_event) + ev->len;
        }
    }
    ::close(watch);
    return writes;
}

}  // namespace cases_test
