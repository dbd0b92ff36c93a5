#pragma once
// What the cloud read jobs ("cases-read") post to the application's case-result channel, which
// the frame loop polls once per frame.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "cases/api/sync_error.hpp"
#include "cases/model/case_detail.hpp"
#include "cases/sync/vehicle_fetch.hpp"
#include "cases/sync/vehicle_records.hpp"

namespace cases::sync {

// The first page of the vehicles matching a plate typed in the save form.
struct VehicleLookupMessage {
    std::string plate;  // as the job was started with
    uint64_t request = 0;  // the lookup that started the job; a newer lookup makes it stale
    api::SyncResult<VehicleList> result;
};

// A vehicle's detail for the open-case browser (local deletions and edits applied, as the mirror
// holds it after the store).
struct VehicleDetailLoadedMessage {
    uint64_t generation = 0;
    bool had_cached = false;
    api::SyncResult<VehicleDetail> result;
};

// A vehicle's detail as the server sent it, for the save form's problem choices.
struct VehicleProblemsMessage {
    uint64_t request = 0;  // the plate lookup it follows
    api::SyncResult<VehicleDetail> result;
};

// The case browser's vehicle list after a refresh from the cloud.
struct VehicleListResultMessage {
    uint64_t request = 0;
    std::vector<VehicleSummary> cached_rows;  // passed back unchanged
    api::SyncResult<std::vector<VehicleSummary>> result;
};

// A case fetched for a diagnostic that is not cached; `generation` is the open that asked.
struct CaseDetailMessage {
    std::string external_id;
    uint64_t generation = 0;
    api::SyncResult<CaseDetail> result;
};

// A cached case fetched again after it was opened: the open that asked, and the content hash
// and client uuid of the cached copy it showed. `stale`: what this computer holds of the case is
// newer than the fetched copy or about to be (read_jobs.hpp); the copy was not stored and
// replaces nothing shown. `pending_local`: when the job posted, this computer's version of the
// case `client_uuid` stood over a fetched copy (local_versions.hpp: its upload queued, in flight
// or without an answer, a save of it under way; media waiting alone do not count), not asked for
// a stale copy; the job finds it out so that the frame reads no outbox folder.
struct CaseRefreshMessage {
    uint64_t generation = 0;
    uint64_t hash = 0;
    std::string client_uuid;
    api::SyncResult<CaseDetail> result;
    bool stale = false;
    bool pending_local = false;
};

// A diagnostic fetched for its edit form: not cached (`refresh` false: the form opens with it),
// or cached and fetched again after the form opened with the cached copy (`refresh` true).
// `request` is the edit request that asked for a fetch that was not cached.
struct EditCaseMessage {
    bool refresh = false;
    uint64_t request = 0;
    api::SyncResult<CaseDetail> result;
};

using CaseUiMessage = std::variant<VehicleLookupMessage, VehicleDetailLoadedMessage, VehicleProblemsMessage,
                                   VehicleListResultMessage, CaseDetailMessage, CaseRefreshMessage, EditCaseMessage>;

}  // namespace cases::sync
