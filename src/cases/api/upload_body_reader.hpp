#pragma once
// The PUT body of a media upload, read by the HTTP client straight from the caller's bytes (no
// copy). Every read adds the bytes it delivered to a shared counter, so the upload's progress
// moves while the body is being sent.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <span>

namespace cases::api {

class UploadBodyReader {
public:
    UploadBodyReader(std::span<const uint8_t> bytes, std::atomic<uint64_t>& sent) : bytes_(bytes), sent_(sent) {}

    // Copies as much as `into` holds and is left, advances, and counts it; 0 at the end.
    size_t read(std::span<char> into) {
        const size_t n = std::min<size_t>(into.size(), bytes_.size() - pos_);
        if (n == 0) return 0;
        std::memcpy(into.data(), bytes_.data() + pos_, n);
        pos_ += n;
        sent_.fetch_add(n, std::memory_order_relaxed);
        return n;
    }
    [[nodiscard]] uint64_t position() const { return pos_; }

private:
    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
    std::atomic<uint64_t>& sent_;
};

}  // namespace cases::api
