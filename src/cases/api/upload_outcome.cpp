/*
 * Sorts a failed upload step into an outcome, letting a known error code in the body win over the
 * status.
 */
#include "cases/api/upload_outcome.hpp"

#include <fmt/format.h>

#include "cases/api/sync_error.hpp"

namespace cases::api {

MediaUploadOutcome upload_outcome_from_status(std::string_view label, uint16_t status, std::string_view body) {
    using K = MediaUploadOutcome::Kind;
    const auto code = server_error_code(body);
    // An empty optional equals no text, so a body without a code needs no check here; 413 counts
    // as quota even then.
    if (status == 413 || code == "quota_exceeded") return {K::QuotaExceeded, fmt::format("{} quota_exceeded", label)};
    if (code == "capture_not_found" || code == "media_not_found" || code == "case_not_found") {
        return {K::NotFound, fmt::format("{} {}", label, *code)};
    }
    // Reached without a known code: a bare 404 is Rejected, whereas 404 with media_not_found was
    // NotFound above.
    switch (status) {
        case 400:
        case 404:
        case 409: return {K::Rejected, fmt::format("{} {}", label, status)};
        case 401:
        case 403: return {K::Transient, fmt::format("{} auth {}", label, status)};
        case 429: return {K::RateLimited, fmt::format("{} rate-limited", label)};
        case 503: return {K::Transient, fmt::format("{} unavailable", label)};
        default: return {K::Transient, fmt::format("{} server {}", label, status)};
    }
}

}  // namespace cases::api
