/*
 * Appends zip entries to a file descriptor through one buffer and ends the archive with a central
 * directory. An entry goes out as local header, then data, and joins entries_ only once complete;
 * finish() builds the directory from that list. offset_ - used_ is the archive offset where the
 * buffer begins, by which patch() and truncate_to() choose between editing memory and editing the
 * file. The stream variants write the header first and patch its missing fields after the data.
 * Call finish() after the last entry, then flush(), since finish() leaves its tail in the buffer.
 */
#include "cases/backup/zip_writer.hpp"

#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <limits>

#include "util/fd_write.hpp"

namespace cases::backup {

namespace {

// In a 32-bit field this value means "look in the zip64 extra field", so a size or offset equal to
// it must move there too; hence the >= in the tests below.
constexpr uint64_t kMax32 = 0xFFFFFFFFu;
constexpr uint16_t kVersionClassic = 20;
constexpr uint16_t kVersionZip64 = 45;
// Made by Unix (3), so that the external attributes carry the file mode.
constexpr uint16_t kMadeByUnix = 3 << 8;
// The Unix mode sits in the upper 16 bits of the external attributes: 0100644 is 0x81A4, giving
// 0x81A40000.
constexpr uint32_t kRegularFile0644 = 0100644u << 16;

uint32_t crc_of(std::span<const uint8_t> bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    const uint8_t* p = bytes.data();
    size_t left = bytes.size();
    // crc32 takes its length as uInt, so a longer span is fed in several pieces.
    while (left > 0) {
        const auto n = static_cast<uInt>(std::min<size_t>(left, std::numeric_limits<uInt>::max()));
        crc = crc32(crc, p, n);
        p += n;
        left -= n;
    }
    return static_cast<uint32_t>(crc);
}

}  // namespace

// On a descriptor that cannot seek, base_ is -1: appending still works, but patch() and
// truncate_to() fail once they must touch bytes already written out.
ZipWriter::ZipWriter(int fd)
    : fd_(fd), base_(::lseek(fd, 0, SEEK_CUR)), buffer_(std::make_unique_for_overwrite<uint8_t[]>(kBufferSize)) {}

util::Status ZipWriter::flush() {
    if (used_ == 0) return {};
    const std::string_view view(reinterpret_cast<const char*>(buffer_.get()), used_);
    if (!util::write_all(fd_, view)) return util::fail("{}", std::strerror(errno));
    used_ = 0;
    return {};
}

// `room` must not exceed kBufferSize, as a flush can free no more than the whole buffer.
util::Status ZipWriter::make_room(size_t room) {
    if (free_room() < room) QRV_TRY(flush());
    return {};
}

util::Status ZipWriter::put(std::span<const uint8_t> bytes) {
    offset_ += bytes.size();
    while (!bytes.empty()) {
        const size_t n = std::min(bytes.size(), free_room());
        std::memcpy(buffer_.get() + used_, bytes.data(), n);
        used_ += n;
        bytes = bytes.subspan(n);
        // Flushing as soon as the buffer is full keeps the loop moving: if a streamed entry left
        // it exactly full, the first pass copies 0 bytes, flushes here and goes on.
        if (used_ == kBufferSize) QRV_TRY(flush());
    }
    return {};
}

// Lowest byte first, whatever the machine's order: 0x04034b50 in 4 bytes goes out as 50 4b 03 04.
// `bytes` is at most 8.
util::Status ZipWriter::put_le(uint64_t value, int bytes) {
    uint8_t b[8];
    for (int i = 0; i < bytes; ++i) b[i] = static_cast<uint8_t>(value >> (8 * i));
    return put(std::span<const uint8_t>(b, static_cast<size_t>(bytes)));
}

util::Status ZipWriter::add_stored(std::string_view name, std::span<const uint8_t> bytes, DosTime time) {
    return add(name, bytes, bytes.size(), crc_of(bytes), 0, time);
}

util::Status ZipWriter::add_deflated(std::string_view name, std::span<const uint8_t> bytes, DosTime time, int level) {
    z_stream z{};
    // Negative window bits give raw deflate data without zlib's own header and checksum, as zip
    // entries need.
    if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return util::fail("deflate init");
    std::vector<uint8_t> out;
    // With deflateBound's room for output, a single Z_FINISH call can complete the stream; any
    // result but Z_STREAM_END is therefore an error.
    out.resize(deflateBound(&z, static_cast<uLong>(bytes.size())));
    z.next_in = const_cast<Bytef*>(bytes.data());
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    const uLong produced = z.total_out;
    deflateEnd(&z);
    if (rc != Z_STREAM_END) return util::fail("deflate: {}", rc);
    out.resize(produced);
    return add(name, out, bytes.size(), crc_of(bytes), 8, time);
}

util::Status ZipWriter::local_header(const Entry& e) {
    // One oversized value moves both sizes, because a local header's zip64 field must hold the two
    // together.
    const bool zip64 = e.size >= kMax32 || e.compressed >= kMax32;
    QRV_TRY(put_le(0x04034b50, 4));
    QRV_TRY(put_le(zip64 ? kVersionZip64 : kVersionClassic, 2));
    QRV_TRY(put_le(0, 2));  // flags
    QRV_TRY(put_le(e.method, 2));
    QRV_TRY(put_le(e.time.time, 2));
    QRV_TRY(put_le(e.time.date, 2));
    QRV_TRY(put_le(e.crc, 4));
    QRV_TRY(put_le(zip64 ? kMax32 : e.compressed, 4));
    QRV_TRY(put_le(zip64 ? kMax32 : e.size, 4));
    QRV_TRY(put_le(e.name.size(), 2));
    // 20 bytes of extra field: tag 2, length 2 and two sizes of 8.
    QRV_TRY(put_le(zip64 ? 20 : 0, 2));
    QRV_TRY(put(std::span(reinterpret_cast<const uint8_t*>(e.name.data()), e.name.size())));
    if (zip64) {
        QRV_TRY(put_le(0x0001, 2));
        QRV_TRY(put_le(16, 2));
        // The uncompressed size comes first here, the reverse of the classic fields above.
        QRV_TRY(put_le(e.size, 8));
        QRV_TRY(put_le(e.compressed, 8));
    }
    return {};
}

util::Status ZipWriter::add(std::string_view name, std::span<const uint8_t> data, uint64_t size, uint32_t crc,
                            uint16_t method, DosTime time) {
    if (name.size() > 0xFFFF) return util::fail("entry name too long");
    Entry e{std::string(name), crc, data.size(), size, method, time, offset_};
    QRV_TRY(local_header(e));
    QRV_TRY(put(data));
    // Recorded only after its data went through, so an entry that failed part-way never reaches
    // the central directory.
    entries_.push_back(std::move(e));
    return {};
}

util::Status ZipWriter::patch(uint64_t at, std::span<const uint8_t> bytes) {
    const uint64_t buffered_from = offset_ - used_;
    // The field is still wholly in memory, so no file access is needed. The range must already
    // have been put.
    if (at >= buffered_from) {
        std::memcpy(buffer_.get() + (at - buffered_from), bytes.data(), bytes.size());
        return {};
    }
    // The field may straddle what was written and what is buffered: write the buffer out first.
    QRV_TRY(flush());
    // pwrite leaves the file position alone, so later flushes still append at the end.
    if (base_ < 0 || ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(base_ + static_cast<int64_t>(at))) !=
                         static_cast<ssize_t>(bytes.size())) {
        return util::fail("{}", std::strerror(errno));
    }
    return {};
}

util::Status ZipWriter::truncate_to(uint64_t offset) {
    const uint64_t buffered_from = offset_ - used_;
    if (offset >= buffered_from) {
        used_ = static_cast<size_t>(offset - buffered_from);
    } else {
        // The cut lies in the file, so everything buffered comes after it and is dropped.
        used_ = 0;
        const auto at = static_cast<off_t>(base_ + static_cast<int64_t>(offset));
        // ftruncate does not move the file position; without the lseek the next flush would leave
        // a hole.
        if (base_ < 0 || ::ftruncate(fd_, at) != 0 || ::lseek(fd_, at, SEEK_SET) != at) {
            return util::fail("{}", std::strerror(errno));
        }
    }
    offset_ = offset;
    return {};
}

namespace {

// Where the CRC-32 and the two sizes sit in a local header: after the signature, the version,
// the flags, the method, the time and the date.
constexpr uint64_t kCrcField = 14;

// Laid out as in the local header, compressed size before uncompressed, so that one patch at
// kCrcField covers bytes 14 to 25.
std::array<uint8_t, 12> crc_and_sizes(uint32_t crc, uint64_t compressed, uint64_t size) {
    std::array<uint8_t, 12> b{};
    for (int i = 0; i < 4; ++i) {
        b[static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
        b[static_cast<size_t>(4 + i)] = static_cast<uint8_t>(compressed >> (8 * i));
        b[static_cast<size_t>(8 + i)] = static_cast<uint8_t>(size >> (8 * i));
    }
    return b;
}

}  // namespace

std::expected<void, ZipWriter::StreamFault> ZipWriter::add_stored_stream(std::string_view name, uint64_t size,
                                                                         DosTime time, const FillSource& fill) {
    auto io = [](const util::Status& st) { return std::unexpected(StreamFault{false, st.error()}); };
    if (name.size() > 0xFFFF) return std::unexpected(StreamFault{false, "entry name too long"});
    // The announced size goes into the header at once and settles there whether zip64 is used;
    // only the CRC stays 0 until the end.
    Entry e{std::string(name), 0, size, size, 0, time, offset_};
    if (auto st = local_header(e); !st) return io(st);
    uLong crc = crc32(0L, Z_NULL, 0);
    uint64_t written = 0;
    // Cuts the archive back to where the entry's header began. The fault counts as the source's
    // only if that cut succeeds.
    auto take_back = [&](std::string why) -> std::expected<void, StreamFault> {
        if (auto st = truncate_to(e.offset); !st) return io(st);
        return std::unexpected(StreamFault{true, std::move(why)});
    };
    // The source is asked until it returns 0, even once `size` bytes have come, so a surplus is
    // noticed. With size 10, pieces of 6 and 4 and then 0 pass; 6 and then 5 fail, as 5 > 10 - 6.
    while (true) {
        if (auto st = make_room(kFillRoom); !st) return io(st);
        const std::span<uint8_t> room(buffer_.get() + used_, free_room());
        auto got = fill(room);
        if (!got) return take_back(got.error());
        if (*got == 0) break;
        if (*got > room.size() || *got > size - written) return take_back("more bytes than announced");
        // The bytes were just written: their CRC is taken while they are still in the cache.
        crc = crc32_z(crc, room.data(), *got);
        written += *got;
        // Only now do the bytes count as buffered; what a failed or oversized fill left in the
        // room is simply overwritten later.
        used_ += *got;
        offset_ += *got;
    }
    if (written != size) return take_back("fewer bytes than announced");
    e.crc = static_cast<uint32_t>(crc);
    uint8_t b[4];
    for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(e.crc >> (8 * i));
    if (auto st = patch(e.offset + kCrcField, b); !st) return io(st);
    entries_.push_back(std::move(e));
    return {};
}

util::Status ZipWriter::add_deflated_stream(std::string_view name, DosTime time, int level,
                                            const std::function<util::Status(const TextSink&)>& produce) {
    if (name.size() > 0xFFFF) return util::fail("entry name too long");
    // Both sizes are still 0, so the header is the classic one with no zip64 field. That is why
    // the finished sizes must stay below kMax32.
    Entry e{std::string(name), 0, 0, 0, 8, time, offset_};
    QRV_TRY(local_header(e));
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return util::fail("deflate init");
    // Frees zlib's state on each return path from here on, early errors included.
    struct End {
        z_stream* z;
        ~End() { deflateEnd(z); }
    } end{&z};
    uLong crc = crc32(0L, Z_NULL, 0);
    uint64_t size = 0;
    uint64_t compressed = 0;
    // Deflates what z holds as input into the buffer; with Z_FINISH until the stream ends.
    auto run = [&](int flush_mode) -> util::Status {
        while (true) {
            QRV_TRY(make_room(kFillRoom));
            // Set anew each round, since make_room may have flushed and moved the write point back
            // to the buffer's start.
            z.next_out = buffer_.get() + used_;
            z.avail_out = static_cast<uInt>(free_room());
            const int rc = deflate(&z, flush_mode);
            const size_t produced = free_room() - z.avail_out;
            used_ += produced;
            offset_ += produced;
            compressed += produced;
            if (rc == Z_STREAM_END) return {};
            // Z_BUF_ERROR only means that no progress was possible in this call, so it does not
            // end the entry.
            if (rc != Z_OK && rc != Z_BUF_ERROR) return util::fail("deflate: {}", rc);
            // zlib may still hold output for this input; it comes out with later pieces or with
            // Z_FINISH.
            if (flush_mode == Z_NO_FLUSH && z.avail_in == 0) return {};
        }
    };
    const TextSink sink = [&](std::string_view text) -> util::Status {
        const auto* p = reinterpret_cast<const uint8_t*>(text.data());
        // CRC and size are those of the plain text, taken before deflating.
        crc = crc32_z(crc, p, text.size());
        size += text.size();
        while (!text.empty()) {
            const size_t n = std::min<size_t>(text.size(), std::numeric_limits<uInt>::max());
            z.next_in = const_cast<Bytef*>(reinterpret_cast<const Bytef*>(text.data()));
            z.avail_in = static_cast<uInt>(n);
            QRV_TRY(run(Z_NO_FLUSH));
            text.remove_prefix(n);
        }
        return {};
    };
    QRV_TRY(produce(sink));
    // The last piece of text belonged to `produce` and may be gone, so zlib must not keep pointing
    // at it.
    z.next_in = nullptr;
    z.avail_in = 0;
    QRV_TRY(run(Z_FINISH));
    if (size >= kMax32 || compressed >= kMax32) return util::fail("entry of 4 GiB or more");
    e.crc = static_cast<uint32_t>(crc);
    e.size = size;
    e.compressed = compressed;
    QRV_TRY(patch(e.offset + kCrcField, crc_and_sizes(e.crc, compressed, size)));
    entries_.push_back(std::move(e));
    return {};
}

util::Status ZipWriter::finish() {
    const uint64_t cd_start = offset_;
    for (const Entry& e : entries_) {
        const bool big_size = e.size >= kMax32 || e.compressed >= kMax32;
        const bool big_offset = e.offset >= kMax32;
        // Unlike the local header, this field holds just what does not fit: a 100-byte entry at 5
        // GiB has extra = 8, a field of 12 bytes with its head, and its sizes stay in the classic
        // fields.
        const uint16_t extra = (big_size ? 16 : 0) + (big_offset ? 8 : 0);
        const bool zip64 = extra != 0;
        QRV_TRY(put_le(0x02014b50, 4));
        QRV_TRY(put_le(kMadeByUnix | kVersionZip64, 2));
        QRV_TRY(put_le(zip64 ? kVersionZip64 : kVersionClassic, 2));
        QRV_TRY(put_le(0, 2));
        QRV_TRY(put_le(e.method, 2));
        QRV_TRY(put_le(e.time.time, 2));
        QRV_TRY(put_le(e.time.date, 2));
        QRV_TRY(put_le(e.crc, 4));
        QRV_TRY(put_le(big_size ? kMax32 : e.compressed, 4));
        QRV_TRY(put_le(big_size ? kMax32 : e.size, 4));
        QRV_TRY(put_le(e.name.size(), 2));
        QRV_TRY(put_le(zip64 ? extra + 4u : 0u, 2));
        QRV_TRY(put_le(0, 2));  // comment
        QRV_TRY(put_le(0, 2));  // disk
        QRV_TRY(put_le(0, 2));  // internal attributes
        QRV_TRY(put_le(kRegularFile0644, 4));
        QRV_TRY(put_le(big_offset ? kMax32 : e.offset, 4));
        QRV_TRY(put(std::span(reinterpret_cast<const uint8_t*>(e.name.data()), e.name.size())));
        if (zip64) {
            QRV_TRY(put_le(0x0001, 2));
            QRV_TRY(put_le(extra, 2));
            if (big_size) {
                QRV_TRY(put_le(e.size, 8));
                QRV_TRY(put_le(e.compressed, 8));
            }
            if (big_offset) QRV_TRY(put_le(e.offset, 8));
        }
    }
    const uint64_t cd_size = offset_ - cd_start;
    const uint64_t count = entries_.size();
    // A count of 0xFFFF is itself the marker for zip64, so 65535 entries already need the larger
    // record.
    if (count >= 0xFFFF || cd_size >= kMax32 || cd_start >= kMax32) {
        const uint64_t record = offset_;
        QRV_TRY(put_le(0x06064b50, 4));
        // Bytes of this record after the length field itself: 2 + 2 + 4 + 4 + 4 * 8 = 44.
        QRV_TRY(put_le(44, 8));
        QRV_TRY(put_le(kMadeByUnix | kVersionZip64, 2));
        QRV_TRY(put_le(kVersionZip64, 2));
        QRV_TRY(put_le(0, 4));
        QRV_TRY(put_le(0, 4));
        QRV_TRY(put_le(count, 8));
        QRV_TRY(put_le(count, 8));
        QRV_TRY(put_le(cd_size, 8));
        QRV_TRY(put_le(cd_start, 8));
        // The locator gives the offset of the zip64 record, so a reader coming from the end of the
        // file can find it.
        QRV_TRY(put_le(0x07064b50, 4));
        QRV_TRY(put_le(0, 4));
        QRV_TRY(put_le(record, 8));
        QRV_TRY(put_le(1, 4));
    }
    QRV_TRY(put_le(0x06054b50, 4));
    QRV_TRY(put_le(0, 2));
    QRV_TRY(put_le(0, 2));
    // Clamping also yields the marker: 70000 entries are written as 65535, which sends the reader
    // to the zip64 record.
    QRV_TRY(put_le(std::min<uint64_t>(count, 0xFFFF), 2));
    QRV_TRY(put_le(std::min<uint64_t>(count, 0xFFFF), 2));
    QRV_TRY(put_le(std::min(cd_size, kMax32), 4));
    QRV_TRY(put_le(std::min(cd_start, kMax32), 4));
    QRV_TRY(put_le(0, 2));
    return {};
}

}  // namespace cases::backup
