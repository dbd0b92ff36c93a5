#pragma once
// The streamed sealed form of media files, which can be written and opened a chunk at a time
// in constant memory: "QVC1", version 0x02, the 24-byte header of libsodium's
// crypto_secretstream_xchacha20poly1305, then chunks of kStreamChunkBytes plaintext each
// sealed with its 17-byte tag and the 5-byte prefix as associated data. Every chunk but the
// last holds exactly kStreamChunkBytes; the last one holds fewer (none for an empty plaintext
// or a whole number of chunks) and is tagged FINAL, so a file cut at any point, a dropped or
// reordered chunk fails to open. The plaintext size follows from the file size alone.
//
// Readers here open both this form and the whole-file form of seal.hpp (version 0x01), which
// can only be opened whole: such a file is read into memory as one piece.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>

#include "cases/crypto/bytes.hpp"
#include "util/result.hpp"
#include "util/unique_fd.hpp"

namespace cases::crypto {

inline constexpr uint8_t kSealStreamVersion = 0x02;
inline constexpr size_t kStreamChunkBytes = size_t{1} << 20;
inline constexpr size_t kStreamHeaderBytes = 29;  // magic, version, secretstream header
inline constexpr size_t kStreamTagBytes = 17;
inline constexpr size_t kStreamSealedChunkBytes = kStreamChunkBytes + kStreamTagBytes;

// The sealed size of `plain` bytes in the streamed form, and back (nothing for a size no
// streamed file has).
[[nodiscard]] uint64_t streamed_sealed_size(uint64_t plain);
[[nodiscard]] std::optional<uint64_t> streamed_plain_size(uint64_t sealed);

// The secretstream state (key and nonce), wiped when it goes away; a plain copy of it marks a
// chunk boundary that a reader can go back to.
class StreamState {
public:
    StreamState() = default;
    StreamState(const StreamState&) = default;
    StreamState& operator=(const StreamState&) = default;
    ~StreamState() { wipe(bytes_.data(), bytes_.size()); }
    [[nodiscard]] void* get() { return bytes_.data(); }

private:
    alignas(16) std::array<uint8_t, 52> bytes_{};
};

// Seals a plaintext pushed in pieces of any size. header() goes first; push and finish append
// whole sealed chunks to `out`.
class SealWriter {
public:
    explicit SealWriter(const SecretKey& key);
    [[nodiscard]] ByteView header() const { return {header_.data(), header_.size()}; }
    void push(ByteView plain, Bytes& out);
    // Seals the buffered rest as the FINAL chunk; the writer takes nothing after it.
    void finish(Bytes& out);

private:
    void seal_chunk(const uint8_t* plain, size_t n, bool final, Bytes& out);

    StreamState state_;
    std::array<uint8_t, kStreamHeaderBytes> header_{};
    Bytes pending_;
    bool finished_ = false;
};

// Opens a sealed blob fed in pieces of any size, in either form. Each accepted chunk's
// plaintext is appended to `out`; false once anything fails to open (the reader stays failed).
// A copy taken when buffered() is 0 resumes from that point.
class SealReader {
public:
    explicit SealReader(const SecretKey& key) : key_(key) {}
    [[nodiscard]] bool push(ByteView sealed, Bytes& out);
    // True when the blob was complete: the FINAL chunk (or the whole old form) opened and nothing
    // followed it.
    [[nodiscard]] bool finish(Bytes& out);
    // Sealed bytes taken so far, and those of them not yet opened.
    [[nodiscard]] uint64_t consumed() const { return consumed_; }
    [[nodiscard]] size_t buffered() const { return pending_.size(); }

private:
    enum class Form : uint8_t { Unknown, Whole, Streamed, Failed, Done };
    bool open_chunk(const uint8_t* c, size_t n, bool last, Bytes& out);
    bool fail();

    SecretKey key_;
    StreamState state_;
    Form form_ = Form::Unknown;
    Bytes pending_;
    uint64_t consumed_ = 0;
};

// Pulls plaintext into `buf`; the number of bytes given, 0 at the end.
using PlainSource = std::function<util::Result<size_t>(std::span<uint8_t> buf)>;

// Writes the streamed sealed form of everything `source` gives to `fd` (from its current
// position); the sealed size. The caller syncs and renames.
[[nodiscard]] util::Result<uint64_t> write_sealed(const SecretKey& key, int fd, const PlainSource& source);
// The buffers of write_sealed, for a caller that seals many files one after another and keeps
// them between the files instead of taking a chunk's worth of memory for each.
struct SealScratch {
    SecretBytes plain;  // one chunk of plaintext
    Bytes out;          // its sealed form
};
[[nodiscard]] util::Result<uint64_t> write_sealed(const SecretKey& key, int fd, const PlainSource& source,
                                                  SealScratch& scratch);
[[nodiscard]] util::Result<uint64_t> write_sealed(const SecretKey& key, int fd, ByteView plain);

// A sealed file opened for reading in order, one piece of plaintext at a time: a chunk of the
// streamed form; the old form is opened whole at open() and served in pieces of the same size. A Mark taken between pieces lets a reader go back
// there without reading from the start again.
class SealedFileReader {
public:
    [[nodiscard]] static util::Result<SealedFileReader> open(const SecretKey& key, const std::filesystem::path& path);

    [[nodiscard]] uint64_t plain_size() const { return plain_size_; }
    [[nodiscard]] uint64_t plain_offset() const { return plain_offset_; }
    [[nodiscard]] bool streamed() const { return !whole_.has_value(); }

    // The next piece into `out` (replacing its content); false at the end, after the FINAL chunk
    // was checked. Errors: "read: …", "does not open".
    [[nodiscard]] util::Result<bool> next(Bytes& out);
    // The same opened straight into `dst` (at least kStreamChunkBytes long), without clearing or
    // copying a buffer of its own: the number of bytes given, 0 at the end (after the FINAL chunk
    // was checked).
    [[nodiscard]] util::Result<size_t> read_into(std::span<uint8_t> dst);

    struct Mark {
        uint64_t plain_offset = 0;
        uint64_t file_offset = 0;
        StreamState state;
    };
    [[nodiscard]] Mark mark() const { return Mark{plain_offset_, file_offset_, state_}; }
    void rewind(const Mark& m);

private:
    SealedFileReader() = default;

    util::UniqueFd fd_;
    uint64_t file_size_ = 0;
    uint64_t file_offset_ = 0;
    uint64_t plain_size_ = 0;
    uint64_t plain_offset_ = 0;
    StreamState state_;
    std::optional<Bytes> whole_;  // the old form's plaintext
    Bytes sealed_;                // one sealed chunk, sized at the first read
};

// Opens a sealed file of either form and hands its plaintext to `on_chunk` piece by piece; a
// false from `on_chunk` stops with "stopped". Errors: "open: …", "read: …", "does not open".
[[nodiscard]] util::Status open_sealed_file(const SecretKey& key, const std::filesystem::path& path,
                                            const std::function<bool(ByteView)>& on_chunk);

// The plaintext size of a sealed file of either form, from its header and size.
[[nodiscard]] util::Result<uint64_t> sealed_file_plain_size(const std::filesystem::path& path);

}  // namespace cases::crypto
