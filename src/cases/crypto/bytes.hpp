#pragma once
// Byte buffers of the vault. Key material lives in SecretKey, which overwrites itself with
// zeros when it goes away, so copies made for one operation do not linger in freed memory.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace cases::crypto {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

inline constexpr size_t kKeyBytes = 32;

// Overwrites `n` bytes at `p` with zeros in a way the compiler may not drop.
void wipe(void* p, size_t n);

// A 32-byte key that wipes itself on destruction and on reassignment.
class SecretKey {
public:
    SecretKey() = default;
    explicit SecretKey(ByteView bytes);  // copies min(32, size) bytes
    SecretKey(const SecretKey& o) : bytes_(o.bytes_) {}
    SecretKey& operator=(const SecretKey& o) {
        if (this != &o) bytes_ = o.bytes_;
        return *this;
    }
    ~SecretKey() { wipe(bytes_.data(), bytes_.size()); }

    [[nodiscard]] uint8_t* data() { return bytes_.data(); }
    [[nodiscard]] const uint8_t* data() const { return bytes_.data(); }
    [[nodiscard]] static constexpr size_t size() { return kKeyBytes; }
    [[nodiscard]] ByteView view() const { return {bytes_.data(), bytes_.size()}; }
    friend bool operator==(const SecretKey& a, const SecretKey& b) { return a.bytes_ == b.bytes_; }

private:
    std::array<uint8_t, kKeyBytes> bytes_{};
};

// A byte buffer that wipes itself on destruction (decrypted key envelopes, key statements).
class SecretBytes {
public:
    SecretBytes() = default;
    explicit SecretBytes(size_t n) : bytes_(n) {}
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    SecretBytes(SecretBytes&& o) noexcept : bytes_(std::move(o.bytes_)) {}
    SecretBytes& operator=(SecretBytes&& o) noexcept {
        if (this != &o) {
            clear();
            bytes_ = std::move(o.bytes_);
        }
        return *this;
    }
    ~SecretBytes() { clear(); }

    [[nodiscard]] uint8_t* data() { return bytes_.data(); }
    [[nodiscard]] const uint8_t* data() const { return bytes_.data(); }
    [[nodiscard]] size_t size() const { return bytes_.size(); }
    [[nodiscard]] ByteView view() const { return {bytes_.data(), bytes_.size()}; }
    void resize(size_t n) { bytes_.resize(n); }
    void clear() {
        wipe(bytes_.data(), bytes_.size());
        bytes_.clear();
    }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace cases::crypto
