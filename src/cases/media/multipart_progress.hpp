#pragma once
// The saved state of one multipart clip upload, kept beside the item's outbox data file as
// "<stem>.part" so that an interrupted upload goes on with the same upload and the parts that
// the object store already accepted.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace cases::api {

inline constexpr uint64_t kMultipartPartBytes = 8'388'608;  // 8 MiB

struct PartDone {
    uint16_t number = 0;
    std::string etag;  // the object store's "ETag" as received, quotes included
    friend bool operator==(const PartDone&, const PartDone&) = default;
};

struct MultipartProgress {
    std::string upload_id;
    std::string media_external_id;
    std::vector<PartDone> parts;  // in the order accepted
    friend bool operator==(const MultipartProgress&, const MultipartProgress&) = default;

    // Compact: {"upload_id":…,"media_external_id":…,"parts":[{"number":n,"etag":…},…]}.
    [[nodiscard]] std::string to_json() const;
    // All members required, others ignored.
    [[nodiscard]] static util::Result<MultipartProgress> from_json(std::string_view text);
};

// Parts of a plaintext of `length` bytes, and the length of part `n` (from 1).
[[nodiscard]] uint64_t part_count(uint64_t length);
[[nodiscard]] uint64_t part_length(uint64_t length, uint64_t n);

}  // namespace cases::api
