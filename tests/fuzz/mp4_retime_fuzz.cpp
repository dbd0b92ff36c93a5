// The MP4 retime's box walk, on a file holding the input (in memory: memfd).

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "screen-recorder/src/retime.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int fd = ::memfd_create("retime-fuzz", 0);
    if (fd < 0) return 0;
    if (::ftruncate(fd, 0) != 0) return 0;
    for (size_t done = 0; done < size;) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) return 0;
        done += static_cast<size_t>(n);
    }
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    (void)screen_recorder::retime_mp4(path, 300, 200);
    return 0;
}
