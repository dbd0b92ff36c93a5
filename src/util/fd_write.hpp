#pragma once
// Writing a whole buffer to a file descriptor.

#include <string_view>

namespace util {

// write(2) until every byte is out; EINTR and short writes are retried. False on an error,
// with errno telling which (EIO when the descriptor took no bytes without an error).
[[nodiscard]] bool write_all(int fd, std::string_view bytes);

}  // namespace util
