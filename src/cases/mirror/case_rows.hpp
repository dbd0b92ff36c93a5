#pragma once
// Files one case's vehicle, problem and diagnostic rows in the mirror at once, long before the
// cloud acknowledges anything: the vehicle found by normalised plate (or created), the problem
// and the diagnostic found by client uuid (or created), and the vehicle's problems recounted.
// Rows created here get local ids: "local-v-"/"local-d-" + the case's client uuid,
// "local-p-" + the problem's client uuid.

#include <string>
#include <string_view>

#include "cases/mirror/connection.hpp"
#include "cases/model/case_detail.hpp"

namespace cases::mirror {

// One transaction; the first failing statement rolls everything back and is returned.
[[nodiscard]] util::Status upsert_case_rows(MirrorConnection& c, const CaseDetail& detail);

// The same with the current time given as RFC 3339 text ("YYYY-MM-DDTHH:MM:SSZ").
[[nodiscard]] util::Status upsert_case_rows_at(MirrorConnection& c, const CaseDetail& detail, std::string_view now);

// On the shared connection, under its mutex; failures are dropped.
void upsert_case_rows_locked(const SharedConnection& shared, const CaseDetail& detail);

// The id of the row of a problem filed here before the server named it.
[[nodiscard]] std::string local_problem_id(std::string_view problem_client_uuid);

// The current UTC time as "YYYY-MM-DDTHH:MM:SSZ".
[[nodiscard]] std::string utc_now_text();

}  // namespace cases::mirror
