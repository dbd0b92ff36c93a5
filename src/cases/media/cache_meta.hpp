#pragma once
// The record beside each file of the media cache: which media it is, of which case, when it was
// last used (whole days since 1970-01-01 UTC) and whether the cloud holds no copy of it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cases/media_meta.hpp"
#include "util/result.hpp"

namespace cases::media_cache {

struct CacheMeta {
    std::string media_client_uuid;
    std::optional<std::string> case_client_uuid;
    std::optional<std::string> case_external_id;
    std::optional<std::string> capture_client_uuid;
    std::string kind;
    std::string content_type;
    std::optional<uint32_t> duration_ms;
    uint32_t last_access_epoch_day = 0;
    bool local_only = false;

    friend bool operator==(const CacheMeta&, const CacheMeta&) = default;

    // One compact object, the nine keys in declaration order, absent values as null.
    [[nodiscard]] std::string to_json() const;
    // Keys in any order (or the nine values as an array in field order), unknown keys ignored;
    // a repeated key, a missing id, kind or content type, a value of the wrong type, a number
    // outside 32 bits or trailing text is an error. Null reads as absent for the optional texts
    // and the duration only. Absent day reads 0, absent flag false.
    [[nodiscard]] static util::Result<CacheMeta> from_json(std::string_view text);
};

// Today in whole days since 1970-01-01 UTC; 0 for a clock before 1970.
[[nodiscard]] uint32_t today_epoch_day();

// The five ids and texts and the duration copied, the given server id and flag, today's day.
[[nodiscard]] CacheMeta meta_from_media(const MediaMeta& meta, std::optional<std::string> case_external_id,
                                        bool local_only);

}  // namespace cases::media_cache
