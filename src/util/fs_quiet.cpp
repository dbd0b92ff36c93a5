#include "util/fs_quiet.hpp"

#include <unistd.h>

namespace util {

void remove_file_quiet(const std::filesystem::path& path) noexcept {
    // unlink() refuses folders, unlike std::filesystem::remove, which would also take an
    // empty folder away.
    (void)::unlink(path.c_str());
}

}  // namespace util
