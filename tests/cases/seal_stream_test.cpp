/*
 * Checks the chunked sealed form end to end: sealing in memory and to a descriptor, then opening
 * from buffers and files, with results compared to known plaintext. The helpers drive each route
 * in a chosen step size and give back either the whole plaintext or a failure, so a test can put
 * one blob through several routes and expect one answer. On both sides the order is fixed: the
 * header or key first, then pushes in sequence, then finish. The tests cover sizes around the
 * chunk edge, damaged blobs, the older whole-file form read through the same readers, and resuming
 * at a chunk boundary.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>

#include "cases/crypto/seal.hpp"
#include "cases/crypto/seal_stream.hpp"
#include "cases/crypto/sodium.hpp"
#include "test_support.hpp"
#include "util/unique_fd.hpp"

using namespace cases::crypto;

namespace {

constexpr size_t C = kStreamChunkBytes;

SecretKey random_key() {
    SecretKey k;
    random_bytes(k.data(), k.size());
    return k;
}

// Repeatable bytes in which misplaced data shows. As 131 is odd, the product's low byte runs
// through 256 different values before repeating, and the shift changes the mix every 2048 bytes:
// byte 0 is 0, while byte 2048 is 0 ^ 1 = 1.
Bytes pattern(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i * 131) ^ (i >> 11));
    return b;
}

// Seals `plain` through the writer in pieces of `step` bytes.
Bytes seal_in_pieces(const SecretKey& key, const Bytes& plain, size_t step) {
    SealWriter w(key);
    // The header has to lead the blob, so it is copied before any push appends to the same buffer.
    Bytes out(w.header().begin(), w.header().end());
    for (size_t at = 0; at < plain.size(); at += step)
        w.push(ByteView(plain).subspan(at, std::min(step, plain.size() - at)), out);
    // Runs even when `plain` is empty and the loop pushed nothing, so an empty input still ends as
    // a complete stream.
    w.finish(out);
    return out;
}

// Opens `blob` through the reader in pieces of `step` bytes; nothing when it fails anywhere.
std::optional<Bytes> open_in_pieces(const SecretKey& key, const Bytes& blob, size_t step) {
    SealReader r(key);
    Bytes out;
    for (size_t at = 0; at < blob.size(); at += step)
        if (!r.push(ByteView(blob).subspan(at, std::min(step, blob.size() - at)), out)) return std::nullopt;
    // A push cannot know whether more bytes will follow, so a blob cut exactly between chunks is
    // only refused here. Whatever was opened before a failure is dropped with `out`.
    if (!r.finish(out)) return std::nullopt;
    return out;
}

void write_file(const std::filesystem::path& p, const Bytes& b) {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // a reader opens it. Opening also truncates, which lets tests reuse one path.
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

util::Result<Bytes> open_file(const SecretKey& key, const std::filesystem::path& p) {
    Bytes all;
    auto st = open_sealed_file(key, p, [&](ByteView piece) {
        all.insert(all.end(), piece.begin(), piece.end());
        return true;
    });
    // An error may come after some pieces were already handed over; they are discarded here, so
    // the caller sees the error alone.
    if (!st) return std::unexpected(st.error());
    return all;
}

// The same through SealedFileReader::read_into, which opens each chunk straight into the
// caller's buffer.
util::Result<Bytes> read_file_into(const SecretKey& key, const std::filesystem::path& p) {
    auto reader = QRV_TRY(SealedFileReader::open(key, p));
    Bytes all;
    Bytes room(C);
    for (;;) {
        const size_t n = QRV_TRY(reader.read_into(room));
        if (n == 0) return all;
        // Only the first n bytes are fresh. With 3 * C + 5 bytes of plaintext the fourth read
        // fills 5, and the rest of the buffer still holds the third chunk.
        all.insert(all.end(), room.begin(), room.begin() + static_cast<std::ptrdiff_t>(n));
    }
}

TEST(SealStream, RoundTripsEverySizeThroughBuffersAndFiles) {
    const SecretKey key = random_key();
    cases_test::TempDir dir;
    // Nothing at all, a single byte, one below, at and above a full chunk, and several chunks with
    // a short tail.
    for (size_t n : {size_t{0}, size_t{1}, C - 1, C, C + 1, 3 * C + 5}) {
        SCOPED_TRACE(n);
        const Bytes plain = pattern(n);
        const Bytes blob = seal_in_pieces(key, plain, 7777);
        EXPECT_EQ(blob.size(), streamed_sealed_size(n));
        EXPECT_EQ(streamed_plain_size(blob.size()), n);
        EXPECT_EQ(std::string(blob.begin(), blob.begin() + 4), "QVC1");
        EXPECT_EQ(blob[4], kSealStreamVersion);
        // Pieces smaller than, straddling and larger than a sealed chunk.
        for (size_t step : {size_t{1000}, kStreamSealedChunkBytes + 3, size_t{5} * C})
            EXPECT_EQ(open_in_pieces(key, blob, step), plain) << "step " << step;

        const auto path = dir.path() / ("f" + std::to_string(n));
        {
            // The inner scope closes the descriptor before the file is read back below.
            util::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
            ASSERT_TRUE(fd);
            auto written = write_sealed(key, fd.get(), plain);
            ASSERT_TRUE(written) << written.error();
            EXPECT_EQ(*written, blob.size());
        }
        EXPECT_EQ(open_file(key, path), plain);
        EXPECT_EQ(read_file_into(key, path), plain);
        EXPECT_EQ(sealed_file_plain_size(path), n);
        auto reader = SealedFileReader::open(key, path);
        ASSERT_TRUE(reader) << reader.error();
        EXPECT_EQ(reader->plain_size(), n);
        EXPECT_TRUE(reader->streamed());
    }
}

TEST(SealStream, DamagedOrForeignBlobsOpenNothing) {
    const SecretKey key = random_key();
    const Bytes plain = pattern(2 * C + 100);
    const Bytes blob = seal_in_pieces(key, plain, C);
    // Offsets into the blob: the plaintext fills two chunks and leaves 100 bytes, so the second
    // sealed chunk starts at `chunk2` and the short final one at `last`.
    const size_t chunk2 = kStreamHeaderBytes + kStreamSealedChunkBytes;
    const size_t last = kStreamHeaderBytes + 2 * kStreamSealedChunkBytes;
    struct Case {
        const char* name;
        std::function<Bytes(Bytes)> damage;
        // Each row has its own key, so the wrong-key row can pass the blob through undamaged.
        SecretKey key;
    };
    // XOR with a nonzero mask always changes the byte. The blob is taken by value, so every row
    // damages a new copy.
    auto flip = [](size_t at) { return [at](Bytes b) { b[at] ^= 0x40; return b; }; };
    auto cut = [](size_t n) { return [n](Bytes b) { b.resize(n); return b; }; };
    const Case cases[] = {
        {"version byte", flip(4), key},
        {"stream header", flip(10), key},
        {"first chunk body", flip(kStreamHeaderBytes + 5), key},
        {"second chunk tag", flip(last - 1), key},
        {"final chunk body", flip(last + 3), key},
        {"cut at a chunk boundary", cut(chunk2), key},
        {"final chunk dropped", cut(last), key},
        {"one byte short", cut(blob.size() - 1), key},
        {"header only", cut(kStreamHeaderBytes), key},
        {"byte appended", [](Bytes b) { b.push_back(0); return b; }, key},
        {"chunks swapped",
         [&](Bytes b) {
             // Both ranges are one full sealed chunk long, so the size stays right and each chunk
             // is intact; only their order is wrong.
             std::swap_ranges(b.begin() + kStreamHeaderBytes, b.begin() + static_cast<std::ptrdiff_t>(chunk2),
                              b.begin() + static_cast<std::ptrdiff_t>(chunk2));
             return b;
         },
         key},
        {"wrong key", [](Bytes b) { return b; }, random_key()},
    };
    cases_test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bad = c.damage(blob);
        EXPECT_FALSE(open_in_pieces(c.key, bad, 4096).has_value());
        // The step exceeds the blob's size, so everything arrives in a single push.
        EXPECT_FALSE(open_in_pieces(c.key, bad, bad.size() + 1).has_value());
        write_file(dir.path() / "bad", bad);
        EXPECT_FALSE(open_file(c.key, dir.path() / "bad").has_value());
        EXPECT_FALSE(read_file_into(c.key, dir.path() / "bad").has_value());
    }
    // A wrong key fails the empty stream too.
    EXPECT_FALSE(open_in_pieces(random_key(), seal_in_pieces(key, {}, 1), 64).has_value());
}

TEST(SealStream, TheWholeFileFormOpensThroughTheSameReaders) {
    const SecretKey key = random_key();
    cases_test::TempDir dir;
    for (size_t n : {size_t{0}, size_t{9}, C + 1}) {
        SCOPED_TRACE(n);
        const Bytes plain = pattern(n);
        const Bytes blob = seal_with(key, plain);
        EXPECT_EQ(open_in_pieces(key, blob, 100), plain);
        write_file(dir.path() / "old", blob);
        EXPECT_EQ(open_file(key, dir.path() / "old"), plain);
        EXPECT_EQ(read_file_into(key, dir.path() / "old"), plain);
        EXPECT_EQ(sealed_file_plain_size(dir.path() / "old"), n);
        auto reader = SealedFileReader::open(key, dir.path() / "old");
        ASSERT_TRUE(reader);
        EXPECT_FALSE(reader->streamed());
        EXPECT_EQ(reader->plain_size(), n);
        // Served in pieces of the streamed chunk size, so parts cut on chunks fit both forms.
        Bytes piece, all;
        size_t pieces = 0;
        // An error ends the loop just as the end of the data does; for a non-empty plaintext the
        // comparison after it then fails on the missing bytes.
        while (reader->next(piece).value_or(false)) {
            EXPECT_LE(piece.size(), C);
            all.insert(all.end(), piece.begin(), piece.end());
            ++pieces;
        }
        EXPECT_EQ(all, plain);
        // Division rounded up: 0 bytes give no piece, 9 give one, and C + 1 give 2 * C / C = 2.
        EXPECT_EQ(pieces, (n + C - 1) / C);

        Bytes bad = blob;
        bad.back() ^= 1;
        EXPECT_FALSE(open_in_pieces(key, bad, 100).has_value());
        write_file(dir.path() / "old", bad);
        EXPECT_FALSE(open_file(key, dir.path() / "old").has_value());
    }
}

TEST(SealStream, AMarkedFileReaderGoesBackToThatChunkAndCopiedReadersGoOnAlike) {
    const SecretKey key = random_key();
    cases_test::TempDir dir;
    const Bytes plain = pattern(4 * C + 17);
    const auto path = dir.path() / "m";
    write_file(path, seal_in_pieces(key, plain, C));

    auto reader = SealedFileReader::open(key, path);
    ASSERT_TRUE(reader);
    Bytes piece;
    ASSERT_TRUE(reader->next(piece).value_or(false));
    ASSERT_TRUE(reader->next(piece).value_or(false));
    // Taken after two full chunks, so the plaintext position is 2 * C.
    const auto mark = reader->mark();
    EXPECT_EQ(mark.plain_offset, 2 * C);
    Bytes rest1, rest2;
    while (reader->next(piece).value_or(false)) rest1.insert(rest1.end(), piece.begin(), piece.end());
    // The reader has already run to its end here, so going back must restore its place in the file
    // as well as its decryption state.
    reader->rewind(mark);
    while (reader->next(piece).value_or(false)) rest2.insert(rest2.end(), piece.begin(), piece.end());
    EXPECT_EQ(rest1, Bytes(plain.begin() + 2 * C, plain.end()));
    EXPECT_EQ(rest2, rest1);

    // A buffer reader copied at a chunk boundary opens the rest on its own.
    const Bytes blob = seal_in_pieces(key, plain, C);
    SealReader r(key);
    Bytes out;
    ASSERT_TRUE(r.push(ByteView(blob).first(kStreamHeaderBytes + kStreamSealedChunkBytes), out));
    // Nothing is left half-gathered, so the copy starts exactly between chunks and `consumed()` is
    // the offset of the next sealed byte to feed it.
    ASSERT_EQ(r.buffered(), 0u);
    SealReader copy = r;
    Bytes tail;
    ASSERT_TRUE(copy.push(ByteView(blob).subspan(copy.consumed()), tail));
    ASSERT_TRUE(copy.finish(tail));
    // The first chunk went to `out` through the original reader, so the copy's output starts at C.
    EXPECT_EQ(tail, Bytes(plain.begin() + C, plain.end()));
}

}  // namespace
