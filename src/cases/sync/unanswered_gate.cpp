#include "cases/sync/unanswered_gate.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "cases/api/case_calls.hpp"
#include "cases/cloud_env.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/drain_retry.hpp"
#include "cases/sync/kick_all_drains.hpp"
#include "cases/sync/local_versions.hpp"
#include "cases/sync/mirror_vehicles.hpp"
#include "cases/sync/outbox_files.hpp"
#include "cases/sync/server_copy.hpp"
#include "cases/sync/version_mark.hpp"
#include "util/logging.hpp"

namespace cases::sync {
namespace {

using Kind = CloudHolding::Kind;

// A failure that says nothing of one case: asking about the next one would fail alike.
bool cloud_away(const api::SyncError& e) {
    using K = api::SyncError::Kind;
    return e.kind == K::Network || e.kind == K::Auth || e.kind == K::RateLimited;
}

// The case waits for a later run: a failure of the connection armed the run for a cloud away
// (drain_retry.hpp) as it was seen; any other asks for a run of kept work.
void ask_again_later(const api::SyncError& e) {
    if (e.kind != api::SyncError::Kind::Network) retry_kept_work("cases-resend", kick_all_drains);
}

// Whether the fields mark was kept without the drawings of its version: it tells the version by
// its fields alone.
bool kept_without_drawings(const UnansweredCase& record, const std::string& fields) {
    return std::ranges::find(record.sent_marks, fields) != record.sent_marks.end() &&
           std::ranges::none_of(record.sent_versions, [&](const VersionMark& v) { return v.fields == fields; });
}

}  // namespace

bool carried_by_unanswered_upload(const UnansweredCase& record, const CasePayload& queued) {
    const VersionMark version = VersionMark::of(queued);
    return std::ranges::find(record.sent_versions, version) != record.sent_versions.end() ||
           kept_without_drawings(record, version.fields);
}

mirror::MirrorConnection* UnansweredGate::mirror() {
    if (!mirror_tried_) {
        mirror_tried_ = true;
        if (cloud_env()->open_mirror) mirror_ = cloud_env()->open_mirror();
    }
    return mirror_ ? &*mirror_ : nullptr;
}

CloudHolding UnansweredGate::ask(const UnansweredCase& record) {
    auto& log = util::logger("cases::sync");
    const std::string& uuid = record.case_client_uuid;
    const auto cannot_tell = [&](const api::SyncError& e) {
        if (cloud_away(e)) away_ = e;
        log.warn("case {} waits: the cloud could not tell what it holds of it: {}", uuid, e.debug());
        ask_again_later(e);
        return CloudHolding{};
    };
    if (away_) return cannot_tell(*away_);
    std::vector<VehicleRef> here;
    if (mirror::MirrorConnection* db = mirror()) here = vehicles_filing(*db, record);
    auto found = find_cloud_copy(record, here, asks_);
    if (!found) return cannot_tell(found.error());
    if (!*found) return {Kind::None};
    CloudHolding held{Kind::Carried, std::move(**found)};
    if (record.sent_marks.empty() && record.sent_versions.empty()) return held;
    const std::string fields = version_mark(held.copy->problem_client_uuid, held.copy->listed);
    if (kept_without_drawings(record, fields)) return held;
    std::vector<const VersionMark*> same;
    for (const VersionMark& v : record.sent_versions) {
        if (v.fields == fields) same.push_back(&v);
    }
    held.kind = Kind::Other;
    if (same.empty()) return held;
    held.kind = Kind::Carried;
    // An upload that carried no capture left the cloud's captures as they were.
    if (std::ranges::any_of(same, [](const VersionMark* v) { return v->drawings.empty(); })) return held;
    // The vehicle's detail lists no captures: the case's own detail does.
    auto detail = api::fetch_case_detail(held.copy->case_external_id);
    if (!detail) return cannot_tell(detail.error());
    if (detail->client_uuid != uuid) return cannot_tell(api::SyncError::malformed("another case answered"));
    const bool shown =
        std::ranges::any_of(same, [&](const VersionMark* v) { return shows_drawings(*detail, v->drawings); });
    held.kind = shown ? Kind::Carried : Kind::Other;
    held.detail = std::move(*detail);
    return held;
}

bool UnansweredGate::retry_goes(const UnansweredCase& record, const CaseOutboxEntry& queued,
                                CaseUploadMarkInProcess& in_flight) {
    if (!carried_by_unanswered_upload(record, queued.payload)) return true;
    const CloudHolding held = ask(record);
    switch (held.kind) {
        case Kind::Carried:
        case Kind::None: return true;
        case Kind::Other: (void)let_cloud_version_stand(record, held, &queued, std::move(in_flight)); break;
        case Kind::Unknown: break;  // asked again by a later run
    }
    return false;
}

bool UnansweredGate::let_cloud_version_stand(const UnansweredCase& record, const CloudHolding& held,
                                             const CaseOutboxEntry* queued, CaseUploadMarkInProcess in_flight) {
    auto& log = util::logger("cases::sync");
    const std::string& uuid = record.case_client_uuid;
    const CloudCopy& copy = *held.copy;
    std::optional<CaseDetail> detail = held.detail;
    if (!detail) {
        auto fetched = api::fetch_case_detail(copy.case_external_id);
        if (!fetched || fetched->client_uuid != uuid) {
            const api::SyncError e = fetched ? api::SyncError::malformed("another case answered") : fetched.error();
            log.warn("case {} waits: the cloud holds another version of it, which could not be fetched: {}", uuid,
                     e.debug());
            ask_again_later(e);
            return false;
        }
        detail = std::move(*fetched);
    }
    // Its id first: a deletion that then finds neither the payload nor the record deletes this copy.
    mark_case_delivered(uuid, copy.case_external_id);
    if (queued != nullptr) {
        remove_if_unchanged(queued->path, queued->text);
        if (has_queued_case(uuid)) {
            log.info("case {} goes as saved since: the cloud holds another version than its upload without an "
                     "answer carried",
                     uuid);
            return false;
        }
    }
    // A record written again since it was read (an upload given up meanwhile) stays, and so does
    // this computer's version while it does.
    (void)forget_unanswered_case_as_read(record);
    in_flight.release();
    mirror::MirrorConnection* db = mirror();
    util::Status filed = util::fail("the local case store does not open");
    if (db != nullptr) {
        const LocalVersions versions;
        filed = mirror::in_write_transaction(*db, [&]() -> util::Status {
            if (versions.decide(*db, uuid, copy.case_external_id) != LocalVersions::Copy::File) return {};
            QRV_TRY(store_server_copy(*db, *detail));
            return {};
        });
    }
    log.info("case {} not sent again: the cloud holds a version saved after its upload without an answer, which "
             "stands here and in the cloud",
             uuid);
    if (!filed) log.warn("case {}: the cloud's version is filed here at the next look: {}", uuid, filed.error());
    return true;
}

}  // namespace cases::sync
