#include "cases/backup/zip_writer.hpp"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "util/fd_write.hpp"

namespace cases::backup {

namespace {

constexpr size_t kBufferSize = 8192;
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

ZipWriter::ZipWriter(int fd) : fd_(fd) { buffer_.reserve(kBufferSize); }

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

util::Status ZipWriter::add(std::string_view name, std::span<const uint8_t> data, uint64_t size, uint32_t crc,
                            uint16_t method, DosTime time) {
    if (name.size() > 0xFFFF) return util::fail("entry name too long");
    Entry e{std::string(name), crc, data.size(), size, method, time, offset_};
    const bool zip64 = e.size >= kMax32 || e.compressed >= kMax32;
    QRV_TRY(put_le(0x04034b50, 4));
    QRV_TRY(put_le(zip64 ? kVersionZip64 : kVersionClassic, 2));
    QRV_TRY(put_le(0, 2));  // flags
    QRV_TRY(put_le(method, 2));
    QRV_TRY(put_le(time.time, 2));
    QRV_TRY(put_le(time.date, 2));
    QRV_TRY(put_le(crc, 4));
    QRV_TRY(put_le(zip64 ? kMax32 : e.compressed, 4));
    QRV_TRY(put_le(zip64 ? kMax32 : e.size, 4));
    QRV_TRY(put_le(name.size(), 2));
    QRV_TRY(put_le(zip64 ? 20 : 0, 2));
    QRV_TRY(put(std::span(reinterpret_cast<const uint8_t*>(name.data()), name.size())));
    if (zip64) {
        QRV_TRY(put_le(0x0001, 2));
        QRV_TRY(put_le(16, 2));
        QRV_TRY(put_le(e.size, 8));
        QRV_TRY(put_le(e.compressed, 8));
    }
    QRV_TRY(put(data));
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
