/*
 * Keeps one process-wide hold list of case uuids: marking a case enters it there, and the lookup
 * asks the same list.
 */
#include "cases/sync/case_in_flight.hpp"

#include <utility>
#include <vector>

namespace cases::sync {
namespace {

// Never destroyed: detached drain threads hold marks.
util::ProcessHolds& uploads() {
    // Built on the first call; C++ lets one thread do it while others wait.
    static auto* ids = new util::ProcessHolds;
    return *ids;
}

}  // namespace

CaseUploadMarkInProcess mark_case_upload(std::string case_client_uuid) {
    if (case_client_uuid.empty()) return {};
    return CaseUploadMarkInProcess(uploads(), {std::move(case_client_uuid)});
}

bool case_upload_in_flight_in_process(std::string_view case_client_uuid) {
    return !case_client_uuid.empty() && uploads().contains(case_client_uuid);
}

}  // namespace cases::sync
