#include "cases/backup/zip_writer.hpp"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "util/fd_write.hpp"

namespace cases::backup {

namespace {

constexpr size_t kBufferSize = size_t{1} << 20;
constexpr uint64_t kMax32 = 0xFFFFFFFFu;
constexpr uint16_t kVersionClassic = 20;
constexpr uint16_t kVersionZip64 = 45;
// Made by Unix (3), so that the external attributes carry the file mode.
constexpr uint16_t kMadeByUnix = 3 << 8;
constexpr uint32_t kRegularFile0644 = 0100644u << 16;

uint32_t crc_of(std::span<const uint8_t> bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    const uint8_t* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const auto n = static_cast<uInt>(std::min<size_t>(left, std::numeric_limits<uInt>::max()));
        crc = crc32(crc, p, n);
        p += n;
        left -= n;
    }
    return static_cast<uint32_t>(crc);
}

}  // namespace

ZipWriter::ZipWriter(int fd) : fd_(fd), base_(::lseek(fd, 0, SEEK_CUR)) { buffer_.reserve(kBufferSize); }

util::Status ZipWriter::flush() {
    if (buffer_.empty()) return {};
    const std::string_view view(reinterpret_cast<const char*>(buffer_.data()), buffer_.size());
    if (!util::write_all(fd_, view)) return util::fail("{}", std::strerror(errno));
    buffer_.clear();
    return {};
}

util::Status ZipWriter::put(std::span<const uint8_t> bytes) {
    offset_ += bytes.size();
    while (!bytes.empty()) {
        const size_t n = std::min(bytes.size(), kBufferSize - buffer_.size());
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(n));
        bytes = bytes.subspan(n);
        if (buffer_.size() == kBufferSize) QRV_TRY(flush());
    }
    return {};
}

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
    if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return util::fail("deflate init");
    std::vector<uint8_t> out;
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
    QRV_TRY(put_le(zip64 ? 20 : 0, 2));
    QRV_TRY(put(std::span(reinterpret_cast<const uint8_t*>(e.name.data()), e.name.size())));
    if (zip64) {
        QRV_TRY(put_le(0x0001, 2));
        QRV_TRY(put_le(16, 2));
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
    entries_.push_back(std::move(e));
    return {};
}

util::Status ZipWriter::patch_crc(uint64_t offset, uint32_t crc) {
    uint8_t b[4];
    for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(crc >> (8 * i));
    const uint64_t at = offset + 14;  // signature, versions, flags, method, time and date come first
    const uint64_t buffered_from = offset_ - buffer_.size();
    if (at >= buffered_from) {
        std::memcpy(buffer_.data() + (at - buffered_from), b, sizeof b);
        return {};
    }
    // The field may straddle what was written and what is buffered: write the buffer out first.
    QRV_TRY(flush());
    if (base_ < 0 || ::pwrite(fd_, b, sizeof b, static_cast<off_t>(base_ + static_cast<int64_t>(at))) != sizeof b) {
        return util::fail("{}", std::strerror(errno));
    }
    return {};
}

util::Status ZipWriter::truncate_to(uint64_t offset) {
    const uint64_t buffered_from = offset_ - buffer_.size();
    if (offset >= buffered_from) {
        buffer_.resize(static_cast<size_t>(offset - buffered_from));
    } else {
        buffer_.clear();
        const auto at = static_cast<off_t>(base_ + static_cast<int64_t>(offset));
        if (base_ < 0 || ::ftruncate(fd_, at) != 0 || ::lseek(fd_, at, SEEK_SET) != at) {
            return util::fail("{}", std::strerror(errno));
        }
    }
    offset_ = offset;
    return {};
}

std::expected<void, ZipWriter::StreamFault> ZipWriter::add_stored_stream(std::string_view name, uint64_t size,
                                                                         DosTime time, const PieceSource& next) {
    auto io = [](const util::Status& st) { return std::unexpected(StreamFault{false, st.error()}); };
    if (name.size() > 0xFFFF) return std::unexpected(StreamFault{false, "entry name too long"});
    Entry e{std::string(name), 0, size, size, 0, time, offset_};
    if (auto st = local_header(e); !st) return io(st);
    uLong crc = crc32(0L, Z_NULL, 0);
    uint64_t written = 0;
    std::vector<uint8_t> piece;
    auto take_back = [&](std::string why) -> std::expected<void, StreamFault> {
        if (auto st = truncate_to(e.offset); !st) return io(st);
        return std::unexpected(StreamFault{true, std::move(why)});
    };
    while (true) {
        auto more = next(piece);
        if (!more) return take_back(more.error());
        if (!*more) break;
        if (piece.size() > size - written) return take_back("more bytes than announced");
        written += piece.size();
        crc = crc32_z(crc, piece.data(), piece.size());
        if (auto st = put(piece); !st) return io(st);
    }
    if (written != size) return take_back("fewer bytes than announced");
    e.crc = static_cast<uint32_t>(crc);
    if (auto st = patch_crc(e.offset, e.crc); !st) return io(st);
    entries_.push_back(std::move(e));
    return {};
}

util::Status ZipWriter::finish() {
    const uint64_t cd_start = offset_;
    for (const Entry& e : entries_) {
        const bool big_size = e.size >= kMax32 || e.compressed >= kMax32;
        const bool big_offset = e.offset >= kMax32;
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
    if (count >= 0xFFFF || cd_size >= kMax32 || cd_start >= kMax32) {
        const uint64_t record = offset_;
        QRV_TRY(put_le(0x06064b50, 4));
        QRV_TRY(put_le(44, 8));
        QRV_TRY(put_le(kMadeByUnix | kVersionZip64, 2));
        QRV_TRY(put_le(kVersionZip64, 2));
        QRV_TRY(put_le(0, 4));
        QRV_TRY(put_le(0, 4));
        QRV_TRY(put_le(count, 8));
        QRV_TRY(put_le(count, 8));
        QRV_TRY(put_le(cd_size, 8));
        QRV_TRY(put_le(cd_start, 8));
        QRV_TRY(put_le(0x07064b50, 4));
        QRV_TRY(put_le(0, 4));
        QRV_TRY(put_le(record, 8));
        QRV_TRY(put_le(1, 4));
    }
    QRV_TRY(put_le(0x06054b50, 4));
    QRV_TRY(put_le(0, 2));
    QRV_TRY(put_le(0, 2));
    QRV_TRY(put_le(std::min<uint64_t>(count, 0xFFFF), 2));
    QRV_TRY(put_le(std::min<uint64_t>(count, 0xFFFF), 2));
    QRV_TRY(put_le(std::min(cd_size, kMax32), 4));
    QRV_TRY(put_le(std::min(cd_start, kMax32), 4));
    QRV_TRY(put_le(0, 2));
    return {};
}

}  // namespace cases::backup
