#pragma once
// A response body read piece by piece (the cloud client's streamed HTTP body). A read error
// (such as a time-out) is passed on to the caller with its own text.

#include <cstddef>
#include <span>

#include "util/result.hpp"

namespace cases {

class ResponseBody {
public:
    virtual ~ResponseBody() = default;
    // Fills up to `buf.size()` bytes; 0 at the end of the body.
    [[nodiscard]] virtual util::Result<size_t> read(std::span<char> buf) = 0;
};

}  // namespace cases
