#pragma once
// The PUT body of a media upload, read by the HTTP client either straight from the caller's
// bytes (no copy) or piece by piece from a source that opens a sealed file a chunk at a time
// inside the body callback, or hands over pieces opened ahead elsewhere, so no whole plaintext
// is held. Every read adds the bytes it
// delivered to a shared counter, so the upload's progress moves while the body is being sent,
// and may feed a SHA-256 of the body.

#include <sodium.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "cases/crypto/bytes.hpp"
#include "platform/http_client.hpp"
#include "util/result.hpp"

namespace cases::api {

class UploadBodyReader {
public:
    // The next piece of plaintext into the buffer (replacing its content); false at the end.
    using NextPiece = std::function<util::Result<bool>(crypto::Bytes&)>;
    // The next piece of plaintext where the source keeps it, valid until the next call; an
    // empty view at the end.
    using NextView = std::function<util::Result<crypto::ByteView>()>;

    UploadBodyReader(std::span<const uint8_t> bytes, std::atomic<uint64_t>& sent)
        : view_(bytes), length_(bytes.size()), sent_(sent) {}
    UploadBodyReader(NextView next, uint64_t length, std::atomic<uint64_t>& sent)
        : next_(std::move(next)), length_(length), sent_(sent) {}
    UploadBodyReader(NextPiece fill, uint64_t length, std::atomic<uint64_t>& sent)
        : UploadBodyReader(
              [this, fill = std::move(fill)]() -> util::Result<crypto::ByteView> {
                  const bool more = QRV_TRY(fill(piece_));
                  return more ? crypto::ByteView(piece_.data(), piece_.size()) : crypto::ByteView();
              },
              length, sent) {}
    ~UploadBodyReader() { crypto::wipe(piece_.data(), piece_.size()); }
    UploadBodyReader(const UploadBodyReader&) = delete;
    UploadBodyReader& operator=(const UploadBodyReader&) = delete;

    // Hashes every byte delivered from now on (sha256 gives the digest).
    void hash() {
        crypto_hash_sha256_init(&hash_state_);
        hashing_ = true;
    }

    // Copies as much as `into` holds and is left, advances, and counts it; 0 at the end of the
    // body. Once a piece could not be read (error() says why), the bytes before it are handed
    // over and then kUploadReadFailed, which fails the transfer at once instead of leaving the
    // server waiting for the rest of the length it was told.
    size_t read(std::span<char> into) {
        if (error_) return platform::http::kUploadReadFailed;
        size_t done = 0;
        while (done < into.size() && pos_ < length_) {
            if (at_ == view_.size()) {
                if (!next_ || !pull()) break;
                continue;
            }
            const size_t n = std::min<size_t>({into.size() - done, view_.size() - at_,
                                               static_cast<size_t>(length_ - pos_)});
            std::memcpy(into.data() + done, view_.data() + at_, n);
            if (hashing_) crypto_hash_sha256_update(&hash_state_, view_.data() + at_, n);
            at_ += n;
            pos_ += n;
            done += n;
        }
        sent_.fetch_add(done, std::memory_order_relaxed);
        return done == 0 && error_ ? platform::http::kUploadReadFailed : done;
    }
    [[nodiscard]] uint64_t position() const { return pos_; }
    [[nodiscard]] const std::optional<std::string>& error() const { return error_; }

    // The SHA-256 of what was delivered.
    [[nodiscard]] std::array<uint8_t, crypto_hash_sha256_BYTES> sha256() {
        std::array<uint8_t, crypto_hash_sha256_BYTES> digest{};
        crypto_hash_sha256_final(&hash_state_, digest.data());
        return digest;
    }

private:
    bool pull() {
        auto piece = next_();
        if (!piece || piece->empty()) {
            error_ = piece ? std::string("the plaintext ended early") : piece.error();
            return false;
        }
        view_ = *piece;
        at_ = 0;
        return true;
    }

    NextView next_;
    crypto::Bytes piece_;
    std::span<const uint8_t> view_;
    size_t at_ = 0;
    uint64_t pos_ = 0;
    uint64_t length_ = 0;
    std::atomic<uint64_t>& sent_;
    std::optional<std::string> error_;
    crypto_hash_sha256_state hash_state_{};
    bool hashing_ = false;
};

}  // namespace cases::api
