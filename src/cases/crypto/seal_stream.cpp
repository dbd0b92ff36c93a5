/*
 * Encrypts data as a sequence of chunks with libsodium's secretstream, so that a large file need
 * not be held in memory. SealWriter turns plaintext into sealed chunks, SealReader opens sealed
 * bytes that arrive in pieces, and SealedFileReader pulls chunks from a file by offset. They share
 * one rule: the last chunk is shorter than a full one and carries the FINAL tag, so a cut-off
 * stream does not pass as complete. Chunks must be handled in order, because the cipher state
 * advances with each. The single-piece form is recognized by its version byte and opened whole.
 */
#include "cases/crypto/seal_stream.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <sodium.h>

#include "cases/crypto/seal.hpp"
#include "cases/crypto/sodium.hpp"
#include "util/fd_write.hpp"
#include "util/sys_error.hpp"

namespace cases::crypto {
namespace {

using StateT = crypto_secretstream_xchacha20poly1305_state;
// st() casts what StreamState holds to StateT; a libsodium whose state has another size stops the
// build here.
static_assert(sizeof(StateT) == 52);
static_assert(crypto_secretstream_xchacha20poly1305_HEADERBYTES + 5 == kStreamHeaderBytes);
static_assert(crypto_secretstream_xchacha20poly1305_ABYTES == kStreamTagBytes);

// These five bytes open the stream and are also the associated data of each chunk, so a chunk
// sealed with another magic or version fails authentication.
constexpr uint8_t kPrefix[5] = {'Q', 'V', 'C', '1', kSealStreamVersion};
constexpr uint8_t kTagMessage = crypto_secretstream_xchacha20poly1305_TAG_MESSAGE;
constexpr uint8_t kTagFinal = crypto_secretstream_xchacha20poly1305_TAG_FINAL;

StateT* st(StreamState& s) { return static_cast<StateT*>(s.get()); }

bool is_prefix(const uint8_t* p, uint8_t version) {
    return std::memcmp(p, kPrefix, 4) == 0 && p[4] == version;
}

// Opens one sealed chunk of `n` bytes (n >= tag size) into `dst`, which has room for
// n - kStreamTagBytes bytes.
bool pull_chunk_to(StreamState& state, const uint8_t* c, size_t n, bool last, uint8_t* dst) {
    if (n < kStreamTagBytes || n > kStreamSealedChunkBytes) return false;
    // The length must fit the position before anything is decrypted: full for a middle chunk,
    // shorter for the last.
    if (!last && n != kStreamSealedChunkBytes) return false;
    if (last && n == kStreamSealedChunkBytes) return false;
    unsigned char tag = 0;
    // An authentic chunk still fails when its tag disagrees with its place, such as FINAL with
    // more bytes to follow.
    return crypto_secretstream_xchacha20poly1305_pull(st(state), dst, nullptr, &tag, c, n, kPrefix, sizeof kPrefix) ==
               0 &&
           tag == (last ? kTagFinal : kTagMessage);
}

// The same appended to `out`.
bool pull_chunk(StreamState& state, const uint8_t* c, size_t n, bool last, Bytes& out) {
    if (n < kStreamTagBytes || n > kStreamSealedChunkBytes) return false;
    const size_t at = out.size();
    out.resize(at + n - kStreamTagBytes);
    if (!pull_chunk_to(state, c, n, last, out.data() + at)) {
        out.resize(at);
        return false;
    }
    return true;
}

// Gives fewer bytes than wanted only at the end of the file, so callers compare the count
// themselves. pread leaves the descriptor's own position alone.
util::Result<size_t> pread_full(int fd, uint8_t* into, size_t want, uint64_t offset) {
    size_t got = 0;
    while (got < want) {
        const ssize_t n = ::pread(fd, into + got, want - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return util::fail("{}", util::sys_error(errno));
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return got;
}

}  // namespace

uint64_t streamed_sealed_size(uint64_t plain) {
    // A last chunk is always counted, even an empty one: 0 plain bytes give 29 + 17 = 46, and
    // exactly one full chunk of plaintext needs two tags.
    return kStreamHeaderBytes + plain + (plain / kStreamChunkBytes + 1) * kStreamTagBytes;
}

std::optional<uint64_t> streamed_plain_size(uint64_t sealed) {
    if (sealed < kStreamHeaderBytes + kStreamTagBytes) return std::nullopt;
    const uint64_t body = sealed - kStreamHeaderBytes;
    const uint64_t full = body / kStreamSealedChunkBytes;
    const uint64_t last = body % kStreamSealedChunkBytes;
    // The remainder is the last chunk and needs at least its tag. A sealed size of 146 leaves 117
    // after the header, so 100 plain bytes; a body that stops right after a full chunk has no last
    // chunk and is refused.
    if (last < kStreamTagBytes) return std::nullopt;
    return full * kStreamChunkBytes + (last - kStreamTagBytes);
}

// ---- writer ----

SealWriter::SealWriter(const SecretKey& key) {
    ensure_sodium();
    std::memcpy(header_.data(), kPrefix, sizeof kPrefix);
    // init_push writes a fresh 24-byte stream header behind the prefix; header() has to go out
    // before the first chunk.
    crypto_secretstream_xchacha20poly1305_init_push(st(state_), header_.data() + sizeof kPrefix, key.data());
    pending_.reserve(kStreamChunkBytes);
}

void SealWriter::seal_chunk(const uint8_t* plain, size_t n, bool final, Bytes& out) {
    const size_t at = out.size();
    out.resize(at + n + kStreamTagBytes);
    if (crypto_secretstream_xchacha20poly1305_push(st(state_), out.data() + at, nullptr, plain, n, kPrefix,
                                                   sizeof kPrefix, final ? kTagFinal : kTagMessage) != 0) {
        std::fputs("Quorvalen: seal media chunk\n", stderr);
        std::abort();
    }
}

// Seals each chunk once it is full and keeps the rest. With chunk size C, pushing C + 10 bytes
// seals C directly and holds 10; another C bytes top that up with C - 10, seal it and leave 10
// again. So pending_ is below C on return, and finish can write a last chunk that is shorter than
// full.
void SealWriter::push(ByteView plain, Bytes& out) {
    if (finished_) {
        std::fputs("Quorvalen: media sealed after its last chunk\n", stderr);
        std::abort();
    }
    while (!plain.empty()) {
        // The direct path needs an empty pending_, or later bytes would be sealed ahead of earlier
        // ones.
        if (pending_.empty() && plain.size() >= kStreamChunkBytes) {
            seal_chunk(plain.data(), kStreamChunkBytes, false, out);
            plain = plain.subspan(kStreamChunkBytes);
            continue;
        }
        const size_t take = std::min(plain.size(), kStreamChunkBytes - pending_.size());
        pending_.insert(pending_.end(), plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(take));
        plain = plain.subspan(take);
        if (pending_.size() == kStreamChunkBytes) {
            seal_chunk(pending_.data(), pending_.size(), false, out);
            wipe(pending_.data(), pending_.size());
            pending_.clear();
        }
    }
}

void SealWriter::finish(Bytes& out) {
    if (finished_) return;
    seal_chunk(pending_.data(), pending_.size(), true, out);
    wipe(pending_.data(), pending_.size());
    pending_.clear();
    finished_ = true;
}

// ---- reader ----

bool SealReader::fail() {
    // Failure is final: later calls of push and finish return false too. Returning false here lets
    // callers write "|| fail()".
    form_ = Form::Failed;
    wipe(pending_.data(), pending_.size());
    pending_.clear();
    return false;
}

bool SealReader::open_chunk(const uint8_t* c, size_t n, bool last, Bytes& out) {
    return pull_chunk(state_, c, n, last, out) || fail();
}

// Opened chunks are appended to out before the end has been seen, so the output is complete only
// once finish returns true. After that an empty push is accepted, and further bytes turn the
// reader to Failed.
bool SealReader::push(ByteView sealed, Bytes& out) {
    if (form_ == Form::Failed) return false;
    if (form_ == Form::Done) return sealed.empty() || fail();
    consumed_ += sealed.size();
    if (form_ == Form::Unknown) {
        const size_t need = kStreamHeaderBytes;
        const size_t take = std::min(sealed.size(), need - pending_.size());
        pending_.insert(pending_.end(), sealed.begin(), sealed.begin() + static_cast<std::ptrdiff_t>(take));
        sealed = sealed.subspan(take);
        // Five bytes settle the form; with fewer, more input is awaited. In the single-piece form
        // the bytes collected so far stay in pending_ as the start of the blob.
        if (pending_.size() >= 5 && is_prefix(pending_.data(), kSealVersion)) {
            form_ = Form::Whole;
        } else if (pending_.size() >= 5 && !is_prefix(pending_.data(), kSealStreamVersion)) {
            return fail();
        } else if (pending_.size() == need) {
            ensure_sodium();
            if (crypto_secretstream_xchacha20poly1305_init_pull(st(state_), pending_.data() + sizeof kPrefix,
                                                                key_.data()) != 0)
                return fail();
            pending_.clear();
            form_ = Form::Streamed;
        } else {
            return true;
        }
    }
    if (form_ == Form::Whole) {
        pending_.insert(pending_.end(), sealed.begin(), sealed.end());
        return true;
    }
    // A full sealed chunk is never the last one: the FINAL chunk is always shorter.
    while (!sealed.empty()) {
        if (pending_.empty() && sealed.size() > kStreamSealedChunkBytes) {
            if (!open_chunk(sealed.data(), kStreamSealedChunkBytes, false, out)) return false;
            sealed = sealed.subspan(kStreamSealedChunkBytes);
            continue;
        }
        const size_t take = std::min(sealed.size(), kStreamSealedChunkBytes - pending_.size());
        pending_.insert(pending_.end(), sealed.begin(), sealed.begin() + static_cast<std::ptrdiff_t>(take));
        sealed = sealed.subspan(take);
        // Opening a full chunk at once leaves pending_ short, as finish expects of the last chunk.
        // If the input stops on a chunk boundary, pending_ is empty and finish fails for want of a
        // tag.
        if (pending_.size() == kStreamSealedChunkBytes) {
            if (!open_chunk(pending_.data(), pending_.size(), false, out)) return false;
            pending_.clear();
        }
    }
    return true;
}

bool SealReader::finish(Bytes& out) {
    switch (form_) {
        case Form::Streamed:
            if (!open_chunk(pending_.data(), pending_.size(), true, out)) return false;
            pending_.clear();
            form_ = Form::Done;
            return true;
        case Form::Whole: {
            auto plain = unseal_with(key_, pending_);
            wipe(pending_.data(), pending_.size());
            pending_.clear();
            if (!plain) return fail();
            out.insert(out.end(), plain->begin(), plain->end());
            wipe(plain->data(), plain->size());
            form_ = Form::Done;
            return true;
        }
        case Form::Done: return true;
        case Form::Unknown:
        case Form::Failed: return fail();
    }
    return fail();
}

// ---- files ----

util::Result<uint64_t> write_sealed(const SecretKey& key, int fd, const PlainSource& source) {
    SealScratch scratch;
    return write_sealed(key, fd, source, scratch);
}

// Returns the bytes written, header and tags included: 146 for a 100-byte source. After an error
// the part already written stays in the file, so the caller must not treat it as finished.
util::Result<uint64_t> write_sealed(const SecretKey& key, int fd, const PlainSource& source, SealScratch& scratch) {
    SealWriter writer(key);
    SecretBytes& plain = scratch.plain;
    plain.resize(kStreamChunkBytes);
    Bytes& out = scratch.out;
    out.reserve(kStreamSealedChunkBytes);
    out.assign(writer.header().begin(), writer.header().end());
    uint64_t written = 0;
    auto flush = [&]() -> util::Status {
        if (!util::write_all(fd, std::string_view(reinterpret_cast<const char*>(out.data()), out.size())))
            return util::fail("write: {}", util::sys_error(errno));
        written += out.size();
        out.clear();
        return {};
    };
    for (;;) {
        // Fill a whole chunk before sealing so each write is one sealed chunk.
        size_t have = 0;
        bool end = false;
        while (have < plain.size()) {
            // A source may give less than asked; only 0 means the end. It must not report more
            // than the span it was given, since have indexes the buffer.
            const size_t n = QRV_TRY(source(std::span<uint8_t>(plain.data() + have, plain.size() - have)));
            if (n == 0) {
                end = true;
                break;
            }
            have += n;
        }
        writer.push(ByteView(plain.data(), have), out);
        // When the plaintext ends on a chunk boundary, the last round has have == 0 and writes
        // just the empty FINAL chunk of 17 bytes.
        if (end) writer.finish(out);
        QRV_TRY(flush());
        if (end) return written;
    }
}

util::Result<uint64_t> write_sealed(const SecretKey& key, int fd, ByteView plain) {
    return write_sealed(key, fd, [&plain](std::span<uint8_t> buf) -> util::Result<size_t> {
        const size_t n = std::min(buf.size(), plain.size());
        if (n != 0) std::memcpy(buf.data(), plain.data(), n);  // an empty view may have no data pointer
        plain = plain.subspan(n);
        return n;
    });
}

util::Result<SealedFileReader> SealedFileReader::open(const SecretKey& key, const std::filesystem::path& path) {
    SealedFileReader r;
    r.fd_.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!r.fd_) return util::fail("open: {}", util::sys_error(errno));
    struct stat sb {};
    if (::fstat(r.fd_.get(), &sb) != 0) return util::fail("open: {}", util::sys_error(errno));
    r.file_size_ = static_cast<uint64_t>(sb.st_size);
    uint8_t head[kStreamHeaderBytes];
    const size_t got = QRV_TRY_CTX(pread_full(r.fd_.get(), head, sizeof head, 0), "read");
    if (got >= 5 && is_prefix(head, kSealVersion)) {
        // The old form opens only whole.
        Bytes blob(r.file_size_);
        const size_t n = QRV_TRY_CTX(pread_full(r.fd_.get(), blob.data(), blob.size(), 0), "read");
        blob.resize(n);
        auto plain = unseal_with(key, blob);
        if (!plain) return util::fail("does not open");
        r.plain_size_ = plain->size();
        r.whole_ = std::move(*plain);
        return r;
    }
    auto size = streamed_plain_size(r.file_size_);
    ensure_sodium();
    // init_pull does not test the key: a wrong one shows when the first chunk is read. plain_size_
    // likewise comes from the file length alone.
    if (got != sizeof head || !is_prefix(head, kSealStreamVersion) || !size ||
        crypto_secretstream_xchacha20poly1305_init_pull(st(r.state_), head + sizeof kPrefix, key.data()) != 0)
        return util::fail("does not open");
    r.plain_size_ = *size;
    r.file_offset_ = kStreamHeaderBytes;
    return r;
}

// True with a piece, false at the end. An empty FINAL chunk comes back as true with an empty out,
// and the call after it gives false.
util::Result<bool> SealedFileReader::next(Bytes& out) {
    out.clear();
    if (whole_) {
        // Served in pieces of the streamed form's chunk size, so both forms share boundaries.
        if (plain_offset_ >= plain_size_) return false;
        const size_t n = static_cast<size_t>(std::min<uint64_t>(kStreamChunkBytes, plain_size_ - plain_offset_));
        const auto from = whole_->begin() + static_cast<std::ptrdiff_t>(plain_offset_);
        out.assign(from, from + static_cast<std::ptrdiff_t>(n));
        plain_offset_ += n;
        return true;
    }
    if (file_offset_ >= file_size_) return false;
    const uint64_t left = file_size_ - file_offset_;
    const size_t want = left > kStreamSealedChunkBytes ? kStreamSealedChunkBytes : static_cast<size_t>(left);
    // open has refused sizes whose remainder is below a tag, so more bytes follow each full chunk
    // and a shorter rest is the last one.
    const bool last = left < kStreamSealedChunkBytes;
    if (sealed_.size() < want) sealed_.resize(want);  // a picture smaller than a chunk costs no megabyte
    const size_t got = QRV_TRY_CTX(pread_full(fd_.get(), sealed_.data(), want, file_offset_), "read");
    if (got != want) return util::fail("read: file shrank");
    if (!pull_chunk(state_, sealed_.data(), want, last, out)) return util::fail("does not open");
    file_offset_ += want;
    plain_offset_ += out.size();
    return true;
}

util::Result<size_t> SealedFileReader::read_into(std::span<uint8_t> dst) {
    // Chunks are opened straight into dst, which therefore needs room for a full one even near the
    // end of the file.
    if (dst.size() < kStreamChunkBytes) return util::fail("read: buffer smaller than a chunk");
    if (whole_) {
        if (plain_offset_ >= plain_size_) return 0;
        const size_t n = static_cast<size_t>(std::min<uint64_t>(kStreamChunkBytes, plain_size_ - plain_offset_));
        std::memcpy(dst.data(), whole_->data() + plain_offset_, n);
        plain_offset_ += n;
        return n;
    }
    if (file_offset_ >= file_size_) return 0;
    const uint64_t left = file_size_ - file_offset_;
    const size_t want = left > kStreamSealedChunkBytes ? kStreamSealedChunkBytes : static_cast<size_t>(left);
    const bool last = left < kStreamSealedChunkBytes;
    if (sealed_.size() < want) sealed_.resize(want);  // a picture smaller than a chunk costs no megabyte
    const size_t got = QRV_TRY_CTX(pread_full(fd_.get(), sealed_.data(), want, file_offset_), "read");
    if (got != want) return util::fail("read: file shrank");
    if (!pull_chunk_to(state_, sealed_.data(), want, last, dst.data())) return util::fail("does not open");
    file_offset_ += want;
    // Only the last chunk can give 0 here, and file_offset_ has already moved past it, so the
    // recursion below goes one level deep and returns 0.
    const size_t n = want - kStreamTagBytes;
    plain_offset_ += n;
    // The FINAL chunk may be empty: the end is then reported by the next call.
    return n == 0 ? read_into(dst) : util::Result<size_t>(n);
}

// The cipher state fits only the file offset it was saved with, so the three values are restored
// together. sealed_ is refilled by each read and needs no restoring.
void SealedFileReader::rewind(const Mark& m) {
    plain_offset_ = m.plain_offset;
    file_offset_ = m.file_offset;
    state_ = m.state;
}

// Pieces reach on_chunk as they are opened, so an error can still follow data already handed over.
// The view holds only during the call, as the buffer is reused.
util::Status open_sealed_file(const SecretKey& key, const std::filesystem::path& path,
                              const std::function<bool(ByteView)>& on_chunk) {
    auto reader = QRV_TRY(SealedFileReader::open(key, path));
    Bytes piece;
    for (;;) {
        const bool more = QRV_TRY(reader.next(piece));
        if (!more) break;
        if (!on_chunk(piece)) {
            wipe(piece.data(), piece.size());
            return util::fail("stopped");
        }
    }
    wipe(piece.data(), piece.size());
    return {};
}

// Needs no key: the size follows from the version byte and the file length, which does not show
// that the content opens. 145 bytes in the single-piece form and 146 in the streamed form both
// give 100.
util::Result<uint64_t> sealed_file_plain_size(const std::filesystem::path& path) {
    util::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) return util::fail("open: {}", util::sys_error(errno));
    struct stat sb {};
    if (::fstat(fd.get(), &sb) != 0) return util::fail("open: {}", util::sys_error(errno));
    uint8_t head[5];
    const size_t got = QRV_TRY_CTX(pread_full(fd.get(), head, sizeof head, 0), "read");
    const auto size = static_cast<uint64_t>(sb.st_size);
    if (got == sizeof head && is_prefix(head, kSealVersion) && size >= kSealOverheadBytes)
        return size - kSealOverheadBytes;
    if (got == sizeof head && is_prefix(head, kSealStreamVersion)) {
        if (auto plain = streamed_plain_size(size)) return *plain;
    }
    return util::fail("not a sealed file");
}

}  // namespace cases::crypto
