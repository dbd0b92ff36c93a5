#pragma once
// The outcome of one media upload (single or multipart), and the classification of an API
// error answer of one of its steps. The media drain acts on the variant alone; the texts only
// describe the failure and never carry the reply body.

#include <cstdint>
#include <string>
#include <string_view>

namespace cases::api {

struct MediaUploadOutcome {
    // In tag order.
    enum class Kind : uint8_t { Transient, RateLimited, Rejected, NotFound, QuotaExceeded, Uploaded };

    Kind kind = Kind::Uploaded;
    std::string message;  // empty for Uploaded

    friend bool operator==(const MediaUploadOutcome&, const MediaUploadOutcome&) = default;
};

// `label` names the step ("presign", "confirm", ...).
[[nodiscard]] MediaUploadOutcome upload_outcome_from_status(std::string_view label, uint16_t status,
                                                            std::string_view body);

}  // namespace cases::api
