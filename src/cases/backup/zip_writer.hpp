#pragma once
// A streaming zip writer for the backup package: each entry's bytes are in memory when it is
// added, so its CRC-32 and sizes are known before its local header and no data descriptor is
// needed; everything goes to the file through one 8,192-byte buffer, and nothing of an entry
// is kept after it is written except its central-directory record. Zip64 records are written
// only where a size, an offset or the entry count does not fit the classic fields.
//
// (libzip, which reads the packages, keeps every added entry's data until the archive is
// closed and writes them all at that moment; a package of a gigabyte of media would then sit in
// memory whole, with no progress or cancellation between items.)

#include <cstdint>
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
    [[nodiscard]] util::Status put(std::span<const uint8_t> bytes);
    [[nodiscard]] util::Status put_le(uint64_t value, int bytes);

    int fd_;
    std::vector<uint8_t> buffer_;
    uint64_t offset_ = 0;
    std::vector<Entry> entries_;
};

}  // namespace cases::backup
