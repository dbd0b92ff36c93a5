#include "screen-recorder/src/thread_name.hpp"

#include <pthread.h>

#include <string>

namespace screen_recorder {

void name_current_thread(std::string_view name) {
    size_t n = name.size() < 15 ? name.size() : 15;
    // Do not cut a UTF-8 sequence: back up over continuation bytes.
    while (n > 0 && n < name.size() && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
    const std::string os_name(name.substr(0, n));
    pthread_setname_np(pthread_self(), os_name.c_str());
}

}  // namespace screen_recorder
