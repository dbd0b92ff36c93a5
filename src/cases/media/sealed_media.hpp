#pragma once
// Media files on disk in the streamed sealed form, written and read a chunk at a time under the
// media key of the cloud environment, so that no step holds a whole clip. Readers open the
// whole-file form of older files too.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "cases/crypto/bytes.hpp"
#include "cases/crypto/seal_stream.hpp"
#include "util/result.hpp"
#include "util/unique_fd.hpp"

namespace cases::media {

// The media key in force; "no data key to seal media" without one.
[[nodiscard]] util::Result<crypto::SecretKey> media_key();

// Writes `path` through a temporary file, flushed and renamed (write_file_atomic_with).
[[nodiscard]] util::Status write_sealed_media(const std::filesystem::path& path, const crypto::PlainSource& source);
[[nodiscard]] util::Status write_sealed_media(const std::filesystem::path& path, crypto::ByteView plaintext);

// A sealed media file written a piece at a time at `path` (created 0600, replacing what is
// there): for bytes that arrive over time, such as a download. finish() seals the last chunk and
// flushes the file to disk; a writer dropped before that removes its file.
class SealedFileWriter {
public:
    [[nodiscard]] static util::Result<std::unique_ptr<SealedFileWriter>> create(const std::filesystem::path& path);
    SealedFileWriter(const SealedFileWriter&) = delete;
    SealedFileWriter& operator=(const SealedFileWriter&) = delete;
    ~SealedFileWriter();

    [[nodiscard]] util::Status append(crypto::ByteView plain);
    // Empties the file to start the plaintext again from its first byte.
    [[nodiscard]] util::Status restart();
    [[nodiscard]] util::Status finish();

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    [[nodiscard]] uint64_t plain_size() const { return plain_size_; }
    // The first plaintext bytes (up to 16), for telling the content's type.
    [[nodiscard]] crypto::ByteView head() const { return {head_.data(), head_.size()}; }

private:
    SealedFileWriter(std::filesystem::path path, util::UniqueFd fd, const crypto::SecretKey& key);
    util::Status flush();

    std::filesystem::path path_;
    util::UniqueFd fd_;
    crypto::SecretKey key_;
    std::unique_ptr<crypto::SealWriter> writer_;
    crypto::Bytes out_;
    crypto::Bytes head_;
    uint64_t plain_size_ = 0;
    uint64_t written_ = 0;       // bytes in the file
    uint64_t write_behind_ = 0;  // bytes the disk was told to start writing
    bool finished_ = false;
    static constexpr uint64_t kWriteBehindBytes = 8u << 20;
};

// A source reading a plain file from its start; "open …" when it cannot be opened.
[[nodiscard]] util::Result<crypto::PlainSource> plain_file_source(const std::filesystem::path& path);

// The whole plaintext of a sealed media file of either form; nothing on any failure or when it
// is larger than `max_bytes`.
[[nodiscard]] std::optional<crypto::Bytes> read_sealed_media(const std::filesystem::path& path, uint64_t max_bytes);

}  // namespace cases::media
