#pragma once
// What tells one version of a case apart as the cloud shows it: the client uuid of the problem it
// is filed under and the diagnostic's own fields (distance and its unit, complaint, conclusion,
// scanner codes). A POST sets each of them, and the detail of the vehicle that files the case
// lists them, so the version a POST carried can be compared with what the cloud holds without
// fetching the case itself. The vehicle's plate is not part of it: a vehicle edit changes it for
// every case of the vehicle, whichever version each is. An empty text is no text.

#include <optional>
#include <string>

#include "cases/sync/case_payload.hpp"
#include "cases/sync/vehicle_records.hpp"

namespace cases::sync {

// Sixteen hexadecimal digits.
[[nodiscard]] std::string version_mark(const CasePayload& sent);
[[nodiscard]] std::string version_mark(const std::optional<std::string>& problem_client_uuid,
                                       const DiagnosticSummary& listed);

}  // namespace cases::sync
