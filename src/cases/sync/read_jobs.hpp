#pragma once
// The cloud read jobs of the case views, each the body of a "cases-read" thread that posts one
// CaseUiMessage and asks for a repaint. A message to a frame loop that has gone away is dropped.

#include <cstdint>
#include <string>
#include <vector>

#include "cases/mirror/connection.hpp"
#include "cases/sync/case_ui_message.hpp"
#include "util/channel.hpp"

namespace cases::sync {

using CaseUiSender = util::Sender<CaseUiMessage>;

// First page of the vehicles with the plate (as typed; empty: unfiltered).
void vehicle_lookup_job(CaseUiSender tx, std::string plate, uint64_t request = 0);

// Fetches the vehicle's detail, moves the problem edits queued under local ids to the server
// ids it gives, hides diagnostics whose deletion is queued (by client uuid or server id,
// local_versions.hpp), shows queued problem status and label edits, lists each diagnostic the
// gate keeps here as this computer files it (local_versions.hpp), stores it
// in the mirror and posts what the mirror holds afterwards (the fetched detail when the mirror
// returns nothing); then sends the moved edits.
void vehicle_detail_job(CaseUiSender tx, uint64_t generation, std::string external_id,
                        mirror::SharedConnection shared, bool had_cached);

// Fetches the vehicle's detail and posts it unchanged.
void vehicle_problems_job(CaseUiSender tx, std::string external_id, uint64_t request = 0);

// The case browser's vehicle list: the cloud's list corrected by queued deletions and vehicle
// edits, written into the mirror, and the list to show. With a search text only the first page
// of matches is written (nothing pruned, local vehicles folded into their server twins) and the
// local vehicles of that plate without a server twin are added; without one the mirror follows
// the server's whole list, unless a deletion of a server-only case waits (nothing written) or
// the list is incomplete (nothing pruned). A server vehicle the whole list no longer names stays
// while it files a case whose version the gate keeps here (local_versions.hpp), and so does every
// one when the mirror cannot tell which cases they file.
void apply_vehicle_list(CaseUiSender tx, uint64_t request, std::string search,
                        std::vector<VehicleSummary> cached_rows, mirror::SharedConnection shared);

// The jobs below pass the case they fetched through the gate of local_versions.hpp. They store
// it in the mirror (when `shared` is given) only where the gate files it and nothing of the case
// changed here from the start of the fetch to the store: its record in the mirror is the one it
// was when the fetch began. Otherwise the copy is stale: it is not stored, a refresh for the
// canvas posts it marked so, and where the gate keeps this computer's version that version is
// posted in its place, so that what is opened or edited is the newer one. A copy of a case with
// no version here that opens is filed, as the only version there is. A case whose deletion waits
// here, queued before the fetch or while it ran, is posted as gone (404): it is never opened, nor
// its edit form filled, from a fetched copy.

// A case that is not cached, fetched for the open `generation`: stored as above, and posted.
void fetch_case_job(CaseUiSender tx, mirror::SharedConnection shared, std::string external_id, uint64_t generation);

// A cached case just opened: fetched, stored as above, and posted with the open's generation, the
// cached copy's hash and uuid, and whether local changes of that uuid wait to be sent.
void refresh_case_job(CaseUiSender tx, mirror::SharedConnection shared, std::string external_id, uint64_t generation,
                      uint64_t cached_hash, std::string client_uuid);

// A diagnostic that is not cached, fetched for its edit form (edit `request`); nothing is stored,
// and this computer's version is posted where the gate keeps it (the copy a stalled upload stored
// late carries a server id this computer has not seen).
void edit_fetch_job(CaseUiSender tx, std::string external_id, uint64_t request = 0);
// A cached diagnostic whose edit form opened, fetched again: stored as above, and posted.
void edit_refresh_job(CaseUiSender tx, mirror::SharedConnection shared, std::string external_id);

}  // namespace cases::sync
