#pragma once
// A streaming zip writer for the backup package. An entry's size is known before its local
// header; its bytes are either in memory when it is added or handed over piece by piece, their
// CRC-32 computed as they pass and written into the local header afterwards, so no data
// descriptor is needed. Everything goes to the file through one 1 MiB buffer, and nothing of an
// entry is kept after it is written except its central-directory record. Zip64 records are written
// only where a size, an offset or the entry count does not fit the classic fields.
//
// (libzip, which reads the packages, keeps every added entry's data until the archive is
// closed and writes them all at that moment; a package of a gigabyte of media would then sit in
// memory whole, with no progress or cancellation between items.)

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cases/backup/package.hpp"
#include "util/result.hpp"

namespace cases::backup {

class ZipWriter {
public:
    // Writes to `fd` (not owned) from its current position, which is taken as offset 0.
    explicit ZipWriter(int fd);

    // One entry, stored (method 0).
    [[nodiscard]] util::Status add_stored(std::string_view name, std::span<const uint8_t> bytes, DosTime time);
    // The next piece of a streamed entry into `piece` (replacing its content); false at the end.
    using PieceSource = std::function<util::Result<bool>(std::vector<uint8_t>& piece)>;
    // What went wrong with a streamed entry: its source failed (the entry is taken back whole, as
    // if never added, and the archive stays usable) or the file could not be written.
    struct StreamFault {
        bool source = false;
        std::string text;
    };
    // One stored entry of exactly `size` bytes from `next`.
    [[nodiscard]] std::expected<void, StreamFault> add_stored_stream(std::string_view name, uint64_t size, DosTime time,
                                                                     const PieceSource& next);
    // One entry, deflated (method 8) at `level`.
    [[nodiscard]] util::Status add_deflated(std::string_view name, std::span<const uint8_t> bytes, DosTime time,
                                            int level);
    // The central directory and the end records.
    [[nodiscard]] util::Status finish();
    // Writes out what the buffer holds.
    [[nodiscard]] util::Status flush();

private:
    struct Entry {
        std::string name;
        uint32_t crc = 0;
        uint64_t compressed = 0;
        uint64_t size = 0;
        uint16_t method = 0;
        DosTime time;
        uint64_t offset = 0;
    };

    [[nodiscard]] util::Status add(std::string_view name, std::span<const uint8_t> data, uint64_t size, uint32_t crc,
                                   uint16_t method, DosTime time);
    [[nodiscard]] util::Status local_header(const Entry& e);
    // Writes the CRC-32 into the local header of the entry at `offset`.
    [[nodiscard]] util::Status patch_crc(uint64_t offset, uint32_t crc);
    // Drops everything from `offset` on (nothing after it was recorded).
    [[nodiscard]] util::Status truncate_to(uint64_t offset);
    [[nodiscard]] util::Status put(std::span<const uint8_t> bytes);
    [[nodiscard]] util::Status put_le(uint64_t value, int bytes);

    int fd_;
    int64_t base_ = 0;  // the file position taken as offset 0
    std::vector<uint8_t> buffer_;
    uint64_t offset_ = 0;
    std::vector<Entry> entries_;
};

}  // namespace cases::backup
