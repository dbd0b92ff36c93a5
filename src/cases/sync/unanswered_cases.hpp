#pragma once
// The cases whose upload went out and got no answer that says what the cloud did with it:
// "cases-unanswered", one sealed record per case ("<record_file_id of the uuid>.json"), written
// through a temporary, flushed to disk and renamed before the case drain sends the POST, and
// removed once the answer is on record (the server's id journaled in the delivered-cases map) or
// says the case was not stored (a refusal, a request that never left this computer). A POST
// that ran out of time, a connection that dropped after the request went out, a 5xx answer or
// an acknowledgement that cannot be read leave it: the cloud may hold the case, and this record
// is then the only sign of it once a deletion removed the queued record. It survives the end of
// the process that sent the POST, where the in-flight mark (case_in_flight.hpp) does not.
//
// The record keeps the plates the case was sent with: the cloud files a case under the vehicle
// with its plate and names it there by its client uuid, so a deletion that finds the case
// neither queued, in flight nor delivered asks that vehicle's detail (cloud_case_lookup.hpp).
// Only the window that drains the outboxes writes and removes records.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cases/sync/case_payload.hpp"
#include "util/result.hpp"

namespace cases::sync {

inline constexpr const char* kUnansweredDir = "cases-unanswered";

struct UnansweredCase {
    std::string case_client_uuid;
    // As sent, each once; nullopt for a POST of the case without a plate.
    std::vector<std::optional<std::string>> plates;

    [[nodiscard]] std::string to_json() const;
    [[nodiscard]] static util::Result<UnansweredCase> from_json(std::string_view text);
};

// Before a POST of the payload: the record made, or, when an earlier POST of the case is still
// unanswered, its plate added. True when this call made the record (no earlier POST of the
// case is unanswered). Errors: no configuration folder, no data key, the write's.
[[nodiscard]] util::Result<bool> record_upload_sent(const CasePayload& payload);

// The record of the case; nullopt when there is none. An error when one is there that cannot be
// read, or opened with the data key loaded now.
[[nodiscard]] util::Result<std::optional<UnansweredCase>> unanswered_case(std::string_view case_client_uuid);

// The answer is known: the records go. Errors are ignored.
void forget_unanswered_case(std::string_view case_client_uuid);
void forget_unanswered_cases(const std::vector<std::string>& case_client_uuids);

}  // namespace cases::sync
