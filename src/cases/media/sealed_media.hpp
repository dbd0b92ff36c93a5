#pragma once
// Media files on disk in the streamed sealed form, written and read a chunk at a time under the
// media key of the cloud environment, so that no step holds a whole clip. Readers open the
// whole-file form of older files too.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "cases/crypto/bytes.hpp"
#include "cases/crypto/seal_stream.hpp"
#include "cases/media/chunk_pipe.hpp"
#include "util/result.hpp"
#include "util/unique_fd.hpp"

namespace cases::media {

// The media key in force; "no data key to seal media" without one.
[[nodiscard]] util::Result<crypto::SecretKey> media_key();

// Writes `path` through a temporary file, flushed and renamed (write_file_atomic_with).
[[nodiscard]] util::Status write_sealed_media(const std::filesystem::path& path, const crypto::PlainSource& source);
[[nodiscard]] util::Status write_sealed_media(const std::filesystem::path& path, crypto::ByteView plaintext);

// A sealed media file written a piece at a time at `path` (created 0600, replacing what is
// there): for bytes that arrive over time, such as a download. append() only gathers the bytes
// into whole chunks; a thread of the writer seals them and writes them to the file, a few
// chunks behind, so that the caller goes on receiving meanwhile. finish() seals the last chunk
// and flushes the file to disk; a writer dropped before that removes its file. The calls come
// from one thread.
class SealedFileWriter {
public:
    [[nodiscard]] static util::Result<std::unique_ptr<SealedFileWriter>> create(const std::filesystem::path& path);
    SealedFileWriter(const SealedFileWriter&) = delete;
    SealedFileWriter& operator=(const SealedFileWriter&) = delete;
    ~SealedFileWriter();

    // An error of the writing thread comes back from the next call.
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
    // The writing thread and its pipe, from the current end of the file: started once the
    // plaintext outgrows one chunk.
    void start_writing();
    // Waits for the writing thread: with `all`, until it wrote every chunk handed on; else it
    // stops at once. Its error, if it had one.
    util::Status stop_writing(bool all);
    void write_chunks();

    std::filesystem::path path_;
    util::UniqueFd fd_;
    crypto::SecretKey key_;
    // Used by the writing thread while it runs.
    std::unique_ptr<crypto::SealWriter> writer_;
    crypto::Bytes out_;
    uint64_t written_ = 0;       // bytes in the file
    uint64_t write_behind_ = 0;  // bytes the disk was told to start writing
    std::optional<std::string> write_error_;
    // Used by the caller.
    std::unique_ptr<ChunkPipe> pipe_;
    ChunkPipe::Chunk* filling_ = nullptr;  // taken from the pipe, not yet full
    std::thread thread_;
    crypto::Bytes head_;
    uint64_t plain_size_ = 0;
    bool finished_ = false;
    static constexpr uint64_t kWriteBehindBytes = 8u << 20;
    static constexpr size_t kChunksBehind = 4;
};

// A source reading a plain file from its start; "open …" when it cannot be opened.
[[nodiscard]] util::Result<crypto::PlainSource> plain_file_source(const std::filesystem::path& path);

// The whole plaintext of a sealed media file of either form; nothing on any failure or when it
// is larger than `max_bytes`.
[[nodiscard]] std::optional<crypto::Bytes> read_sealed_media(const std::filesystem::path& path, uint64_t max_bytes);

}  // namespace cases::media
