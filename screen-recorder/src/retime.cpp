/*
 * Lengthens the playing time of a finished MP4 in place when fewer frames were written than slots
 * elapsed. It walks the box tree by absolute file offset, from moov to the movie header and then
 * through each track to its track header and media header. Durations in the movie and track
 * headers grow by slots/written, while the media timescale shrinks by the inverse, so every media
 * tick lasts longer. Only fixed-width fields are overwritten, so no box moves or changes size and
 * the sample data stays untouched.
 */
#include "screen-recorder/src/retime.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include <fmt/format.h>

namespace screen_recorder {
namespace {

constexpr uint32_t kU32Max = 0xFFFF'FFFFu;

// Packs four letters with the first in the highest byte, matching how find() assembles a type from
// the file. The array size of 5 counts the terminating null, so a literal of another length does
// not compile.
constexpr uint32_t fourcc(const char (&t)[5]) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(t[0])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(t[1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(t[2])) << 8) | static_cast<uint32_t>(static_cast<uint8_t>(t[3]));
}

// Positions are absolute file offsets, so a child range can be passed straight back to find().
struct Box {
    uint64_t pos = 0;
    uint64_t header = 8;
    uint64_t size = 0;  // whole box, header included
    [[nodiscard]] uint64_t payload() const { return pos + header; }
    [[nodiscard]] uint64_t end() const { return pos + size; }
    [[nodiscard]] uint64_t payload_size() const { return size > header ? size - header : 0; }
};

// Owns the descriptor and closes it on destruction; copying is disabled because two owners would
// close it twice. Reads and writes name their offset, so they do not depend on a current file
// position.
class File {
public:
    explicit File(int fd) : fd_(fd) {}
    ~File() { ::close(fd_); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    RecStatus read(uint64_t at, void* buf, size_t n) {
        auto* p = static_cast<uint8_t*>(buf);
        while (n > 0) {
            // pread may deliver fewer bytes than asked, so the loop continues with the rest.
            const ssize_t got = ::pread(fd_, p, n, static_cast<off_t>(at));
            if (got < 0) {
                if (errno == EINTR) continue;
                return std::unexpected(RecorderError::io(errno, fmt::format("read at {}", at)));
            }
            if (got == 0) {
                // End of file sets no errno, hence the code 0 with a text of its own.
                return std::unexpected(RecorderError{RecorderError::Kind::Io, 0,
                                                     fmt::format("read at {}: unexpected end of file", at)});
            }
            p += got;
            at += static_cast<uint64_t>(got);
            n -= static_cast<size_t>(got);
        }
        return {};
    }

    RecStatus write(uint64_t at, const void* buf, size_t n) {
        const auto* p = static_cast<const uint8_t*>(buf);
        while (n > 0) {
            const ssize_t put = ::pwrite(fd_, p, n, static_cast<off_t>(at));
            if (put < 0) {
                if (errno == EINTR) continue;
                return std::unexpected(RecorderError::io(errno, fmt::format("write at {}", at)));
            }
            p += put;
            at += static_cast<uint64_t>(put);
            n -= static_cast<size_t>(put);
        }
        return {};
    }

    // MP4 numbers are big-endian: bytes 00 00 03 E8 read as 1000. `width` must be at most 8, the
    // size of the buffer.
    RecResult<uint64_t> read_be(uint64_t at, size_t width) {
        uint8_t b[8] = {};
        if (auto st = read(at, b, width); !st) return std::unexpected(std::move(st).error());
        uint64_t v = 0;
        for (size_t i = 0; i < width; ++i) v = (v << 8) | b[i];
        return v;
    }

    // Stores the low `width` bytes, highest first. A larger value would lose its upper part, so
    // callers bring it into range beforehand.
    RecStatus write_be(uint64_t at, uint64_t v, size_t width) {
        uint8_t b[8] = {};
        for (size_t i = 0; i < width; ++i) b[i] = static_cast<uint8_t>(v >> (8 * (width - 1 - i)));
        return write(at, b, width);
    }

    // The first box of `type` among the boxes laid end to end in [start, end). A box that does
    // not fit the range (its size below its header, or its end beyond `end`) is an I/O error,
    // as a read past the end of the file would be.
    RecResult<std::optional<Box>> find(uint64_t start, uint64_t end, uint32_t type) {
        uint64_t p = start;
        // Testing `end >= 8` first keeps `end - 8` from wrapping. Fewer than 8 bytes left cannot
        // hold a box header, so the search ends there without an error.
        while (end >= 8 && p <= end - 8) {
            uint8_t h[8];
            if (auto st = read(p, h, 8); !st) return std::unexpected(std::move(st).error());
            const uint32_t size32 = (uint32_t{h[0]} << 24) | (uint32_t{h[1]} << 16) | (uint32_t{h[2]} << 8) | h[3];
            const uint32_t box_type = (uint32_t{h[4]} << 24) | (uint32_t{h[5]} << 16) | (uint32_t{h[6]} << 8) | h[7];
            Box box{p, 8, size32};
            // A 32-bit size of 1 means that the real size follows the type as 64 bits, which makes
            // the header 16 bytes long.
            if (size32 == 1) {
                auto large = read_be(p + 8, 8);
                if (!large) return std::unexpected(std::move(large).error());
                box.header = 16;
                box.size = *large;
            } else if (size32 == 0) {
                box.size = end - p;  // runs to the end of the enclosing range
            }
            // A box must cover its own header and end inside its parent: checked before a
            // match is handed out, so no caller computes an end past the range (or wraps it).
            if (box.size < box.header || box.size > end - p) {
                return std::unexpected(RecorderError{
                    RecorderError::Kind::Io, 0,
                    fmt::format("box at {} (size {}) does not fit its parent ending at {}", p, box.size, end)});
            }
            if (box_type == type) return box;
            p += box.size;
        }
        return std::optional<Box>{};
    }

private:
    int fd_;
};

uint64_t scale(uint64_t v, uint64_t mul, uint64_t div) {
    // The product is formed in 128 bits so that it cannot overflow before the division.
    const unsigned __int128 r = static_cast<unsigned __int128>(v) * mul / div;
    return static_cast<uint64_t>(r);  // low 64 bits
}

// Rewrites the duration of an mvhd or tkhd box: 32-bit at payload + v0 offset for version 0,
// 64-bit at payload + v1 offset otherwise.
RecStatus scale_duration(File& f, const Box& box, uint64_t v0_offset, uint64_t v1_offset, uint64_t slots,
                         uint64_t written, const char* name) {
    auto version = f.read_be(box.payload(), 1);
    if (!version) return std::unexpected(std::move(version).error());
    const bool wide = *version != 0;
    // Version 1 boxes store their times in 64 bits, which moves the duration further back: in mvhd
    // from offset 16 to 24, in tkhd from 20 to 28.
    const uint64_t at = box.payload() + (wide ? v1_offset : v0_offset);
    const size_t width = wide ? 8 : 4;
    if (at + width > box.end()) return rec_fail(fmt::format("retime: {} too short", name));
    auto old = f.read_be(at, width);
    if (!old) return std::unexpected(std::move(old).error());
    // A duration of 8000 with 300 slots and 240 frames written becomes 10000. `written` must not
    // be zero; retime_mp4 rules that out.
    const unsigned __int128 exact = static_cast<unsigned __int128>(*old) * slots / written;
    // A 32-bit field is capped instead of wrapping to a short duration. This also leaves a field
    // of all ones, the mark for an unknown duration, as it is.
    const uint64_t value = wide ? static_cast<uint64_t>(exact) : (exact > kU32Max ? kU32Max : static_cast<uint64_t>(exact));
    return f.write_be(at, value, width);
}

// Slows a track by giving it fewer ticks per second. With 300 slots and 240 frames, a timescale of
// 15360 becomes 12288, so a sample of 512 ticks lasts 1/24 s instead of 1/30 s. The per-sample
// times and the mdhd duration are counted in these ticks and need no change.
RecStatus scale_timescale(File& f, const Box& mdhd, uint64_t slots, uint64_t written) {
    auto version = f.read_be(mdhd.payload(), 1);
    if (!version) return std::unexpected(std::move(version).error());
    const uint64_t at = mdhd.payload() + (*version != 0 ? 20 : 12);
    if (at + 4 > mdhd.end()) return rec_fail("retime: mdhd too short");
    auto old = f.read_be(at, 4);
    if (!old) return std::unexpected(std::move(old).error());
    uint64_t value = scale(*old, written, slots);
    // Rounding down can reach 0, as with 1 × 240 / 300, and a timescale of zero would leave ticks
    // without a length.
    if (value == 0) value = 1;
    return f.write_be(at, value, 4);
}

}  // namespace

RecStatus retime_mp4(const std::filesystem::path& path, uint64_t frame_slots, uint64_t frames_written) {
    if (frames_written >= frame_slots) return {};
    // Past this test 0 < frames_written < frame_slots holds, so the divisions are defined and the
    // new timescale never exceeds the old one.
    if (frames_written == 0) return rec_fail("retime: no frames written");

    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return std::unexpected(RecorderError::io(errno, "open " + path.string()));
    // The descriptor belongs to `f` from here on, so every later return closes it.
    File f(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::unexpected(RecorderError::io(errno, "stat " + path.string()));
    const auto length = static_cast<uint64_t>(st.st_size);

    // Boxes ahead of moov are skipped by their headers alone, so large media data is not read.
    auto moov = f.find(0, length, fourcc("moov"));
    if (!moov) return std::unexpected(std::move(moov).error());
    if (!*moov) return rec_fail("retime: moov não encontrado no MP4");
    const Box m = **moov;
    if (m.payload_size() < 8) return rec_fail("retime: nenhum mdhd encontrado para ajustar");

    auto mvhd = f.find(m.payload(), m.end(), fourcc("mvhd"));
    if (!mvhd) return std::unexpected(std::move(mvhd).error());
    if (*mvhd) {
        if (auto s = scale_duration(f, **mvhd, 16, 24, frame_slots, frames_written, "mvhd"); !s) return s;
    }

    int adjusted = 0;
    uint64_t p = m.payload();
    while (p < m.end()) {
        auto trak = f.find(p, m.end(), fourcc("trak"));
        if (!trak) return std::unexpected(std::move(trak).error());
        if (!*trak) break;
        const Box t = **trak;
        // Moved past this track before any `continue`, so a skipped track is not found again.
        p = t.end();
        // Too small to hold even one child box header.
        if (t.payload_size() < 8) continue;
        auto tkhd = f.find(t.payload(), t.end(), fourcc("tkhd"));
        if (!tkhd) return std::unexpected(std::move(tkhd).error());
        if (*tkhd) {
            if (auto s = scale_duration(f, **tkhd, 20, 28, frame_slots, frames_written, "tkhd"); !s) return s;
        }
        auto mdia = f.find(t.payload(), t.end(), fourcc("mdia"));
        if (!mdia) return std::unexpected(std::move(mdia).error());
        if (!*mdia || (*mdia)->payload_size() < 8) continue;
        auto mdhd = f.find((*mdia)->payload(), (*mdia)->end(), fourcc("mdhd"));
        if (!mdhd) return std::unexpected(std::move(mdhd).error());
        if (!*mdhd) continue;
        if (auto s = scale_timescale(f, **mdhd, frame_slots, frames_written); !s) return s;
        ++adjusted;
    }
    // Without an adjusted media timescale no track plays slower, so changed header durations alone
    // do not count as success.
    if (adjusted == 0) return rec_fail("retime: nenhum mdhd encontrado para ajustar");
    return {};
}

}  // namespace screen_recorder
