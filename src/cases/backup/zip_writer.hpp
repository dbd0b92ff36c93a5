#pragma once
// A streaming zip writer for the backup package. An entry's size is known before its local
// header, or (for a deflated entry produced piece by piece) written into it afterwards; its
// CRC-32 is computed as its bytes pass and written into the local header afterwards, so no data
// descriptor is needed. Everything goes to the file through one buffer, into which a streamed
// entry's source writes directly. Nothing of an entry is kept after it is written
// except its central-directory record. Zip64 records are written only where a size, an offset or
// the entry count does not fit the classic fields.
//
// (libzip, which reads the packages, keeps every added entry's data until the archive is
// closed and writes them all at that moment; a package of a gigabyte of media would then sit in
// memory whole, with no progress or cancellation between items.)

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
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

    // The room a streamed entry's source is always given.
    static constexpr size_t kFillRoom = size_t{1} << 20;

    // One entry, stored (method 0).
    [[nodiscard]] util::Status add_stored(std::string_view name, std::span<const uint8_t> bytes, DosTime time);
    // Writes the next bytes of a streamed entry into `room` (at least kFillRoom long); how many, 0
    // at the end.
    using FillSource = std::function<util::Result<size_t>(std::span<uint8_t> room)>;
    // What went wrong with a streamed entry: its source failed (the entry is taken back whole, as
    // if never added, and the archive stays usable) or the file could not be written.
    struct StreamFault {
        bool source = false;
        std::string text;
    };
    // One stored entry of exactly `size` bytes from `fill`, written straight into the buffer.
    [[nodiscard]] std::expected<void, StreamFault> add_stored_stream(std::string_view name, uint64_t size, DosTime time,
                                                                     const FillSource& fill);
    // One entry, deflated (method 8) at `level`.
    [[nodiscard]] util::Status add_deflated(std::string_view name, std::span<const uint8_t> bytes, DosTime time,
                                            int level);
    // Hands the text of a deflated entry over piece by piece.
    using TextSink = std::function<util::Status(std::string_view text)>;
    // One entry, deflated at `level`, whose text `produce` hands to the sink it is given; its sizes
    // and CRC go into the local header afterwards. Both sizes must stay below 4 GiB.
    [[nodiscard]] util::Status add_deflated_stream(std::string_view name, DosTime time, int level,
                                                   const std::function<util::Status(const TextSink&)>& produce);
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
    // Overwrites bytes already put at archive offset `at`.
    [[nodiscard]] util::Status patch(uint64_t at, std::span<const uint8_t> bytes);
    // Drops everything from `offset` on (nothing after it was recorded).
    [[nodiscard]] util::Status truncate_to(uint64_t offset);
    [[nodiscard]] util::Status put(std::span<const uint8_t> bytes);
    [[nodiscard]] util::Status put_le(uint64_t value, int bytes);
    // Writes the buffer out when less than `room` of it is free.
    [[nodiscard]] util::Status make_room(size_t room);
    [[nodiscard]] size_t free_room() const { return kBufferSize - used_; }

    static constexpr size_t kBufferSize = size_t{4} << 20;

    int fd_;
    int64_t base_ = 0;  // the file position taken as offset 0
    std::unique_ptr<uint8_t[]> buffer_;
    size_t used_ = 0;
    uint64_t offset_ = 0;  // archive bytes put so far, the buffered ones included
    std::vector<Entry> entries_;
};

}  // namespace cases::backup
