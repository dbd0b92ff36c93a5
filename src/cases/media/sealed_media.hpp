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
// into whole chunks; one thread of the writer seals them and another writes the sealed chunks to
// the file, each a few chunks behind the one before it, so that receiving, sealing and writing
// take place at the same time (sealing alone costs about as much as writing to the disk). A third
// thread flushes what was written so far to disk every few megabytes, while more is written:
// a disk cache (a virtual machine's host above all) otherwise holds the whole file until the
// flush at the end, which then waits for all of it. finish() seals the last chunk and flushes
// the file to disk; a writer dropped before that removes its file. The calls come from one
// thread.
class SealedFileWriter {
public:
    [[nodiscard]] static util::Result<std::unique_ptr<SealedFileWriter>> create(const std::filesystem::path& path);
    SealedFileWriter(const SealedFileWriter&) = delete;
    SealedFileWriter& operator=(const SealedFileWriter&) = delete;
    ~SealedFileWriter();

    // An error of the writing threads comes back from the next call.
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
    class Flusher;
    // Writes `sealed` at the end of the file.
    util::Status write_out(crypto::ByteView sealed);
    // The sealing and writing threads and their pipes, from the current end of the file: started
    // once the plaintext outgrows one chunk.
    void start_threads();
    // Waits for the threads: with `all`, until every chunk handed on is written; else they stop
    // at once. The first error of either, if there was one.
    util::Status stop_threads(bool all);
    void seal_chunks();
    void write_chunks();

    std::filesystem::path path_;
    util::UniqueFd fd_;
    crypto::SecretKey key_;
    // Used by the sealing thread while it runs.
    std::unique_ptr<crypto::SealWriter> writer_;
    crypto::Bytes out_;
    // Used by the writing thread while it runs.
    uint64_t written_ = 0;  // bytes in the file
    std::optional<std::string> write_error_;
    std::unique_ptr<Flusher> flusher_;
    // Used by the caller.
    std::optional<std::string> start_error_;
    std::unique_ptr<ChunkPipe> plain_;   // caller -> sealing thread
    std::unique_ptr<ChunkPipe> sealed_;  // sealing thread -> writing thread
    ChunkPipe::Chunk* filling_ = nullptr;  // taken from `plain_`, not yet full
    std::thread sealing_;
    std::thread writing_;
    crypto::Bytes head_;
    uint64_t plain_size_ = 0;
    bool finished_ = false;
    static constexpr uint64_t kFlushEveryBytes = 16u << 20;
    static constexpr size_t kPlainChunks = 3;
    static constexpr size_t kSealedChunks = 3;
};

// A source reading a plain file from its start; "open …" when it cannot be opened.
[[nodiscard]] util::Result<crypto::PlainSource> plain_file_source(const std::filesystem::path& path);

// The whole plaintext of a sealed media file of either form; nothing on any failure or when it
// is larger than `max_bytes`.
[[nodiscard]] std::optional<crypto::Bytes> read_sealed_media(const std::filesystem::path& path, uint64_t max_bytes);

}  // namespace cases::media
