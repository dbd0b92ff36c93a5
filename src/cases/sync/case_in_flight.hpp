#pragma once
// The cases whose upload the case drain has under way in this process: marked before the drain
// looks once more at the case's queued record and POSTs it, and let go once the server's answer
// is on record (its id journaled in the delivered-cases map) or the POST failed (one that may
// have been stored is recorded as sent without an answer first). A deletion that finds the case
// neither queued nor delivered asks here before it decides the cloud has no copy
// (delete_drain.cpp), and then the record of uploads that got no answer (unanswered_cases.hpp),
// which outlives the process. Only the window that drains sends uploads and deletions, so the
// marks of this process are the ones that count.

#include <string>
#include <string_view>

#include "util/process_hold.hpp"

namespace cases::sync {

// Released (or dropped) once the answer is on record or the POST failed.
using CaseUploadMarkInProcess = util::ProcessHold;

// Marks the case (nothing for the empty uuid, which names no case).
[[nodiscard]] CaseUploadMarkInProcess mark_case_upload(std::string case_client_uuid);

// Whether a pass of this process has the case's upload under way: marked before its record was
// looked at again for the POST, until the server's id for it is on record or the POST failed.
[[nodiscard]] bool case_upload_in_flight_in_process(std::string_view case_client_uuid);

}  // namespace cases::sync
