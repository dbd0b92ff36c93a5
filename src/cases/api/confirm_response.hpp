#pragma once
// The account's storage figures that the server reports in the reply to every completed media
// upload (the confirm of a single upload, the completion of a multipart one), and their
// recording into the settings so that they survive a restart.

#include <cstdint>
#include <optional>
#include <string_view>

#include "util/result.hpp"

namespace cases::api {

struct ConfirmResponse {
    std::optional<uint64_t> storage_used_bytes;   // absent or null: not reported
    std::optional<uint64_t> storage_quota_bytes;

    // {"storageUsedBytes": n|null, "storageQuotaBytes": n|null} with other members ignored, or
    // the array [used, quota]. A repeated member, a value that is not an unsigned 64-bit
    // number, or anything after the value other than white space makes it unreadable.
    [[nodiscard]] static util::Result<ConfirmResponse> from_reply(std::string_view body);

    friend bool operator==(const ConfirmResponse&, const ConfirmResponse&) = default;
};

// Reads a success reply's body and stores each reported figure in the settings (saving them);
// an unreadable reply, or one without either figure, changes nothing.
void record_storage_usage(std::string_view reply_body);

}  // namespace cases::api
