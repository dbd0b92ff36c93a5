#include "cases/sync/delete_drain.hpp"
#include "cases/sync/outbox_owner.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "cases/api/case_calls.hpp"
#include "cases/api/failure_marker.hpp"
#include "cases/api/request.hpp"
#include "cases/cloud_env.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/sync/case_in_flight.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/cloud_case_lookup.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/drain_retry.hpp"
#include "cases/sync/kick_all_drains.hpp"
#include "cases/sync/mirror_vehicles.hpp"
#include "cases/sync/outbox_files.hpp"
#include "cases/sync/outbox_scan.hpp"
#include "cases/sync/restore_queue.hpp"
#include "cases/sync/sync_counts.hpp"
#include "cases/sync/unanswered_batch.hpp"
#include "cases/sync/unanswered_cases.hpp"
#include "cases/sync/vehicle_asks.hpp"
#include "cases/sync/vehicle_fetch.hpp"
#include "cases/sync/wipe_mark.hpp"
#include "util/atomic_file.hpp"
#include "util/background_job.hpp"
#include "util/logging.hpp"

namespace cases::sync {
namespace {

using Kind = api::SyncError::Kind;

// Moves a refused tombstone into the outbox's "rejected" folder; when that cannot be made the
// tombstone is removed, as its local side is done and a refusal will not turn into a success.
void set_tombstone_aside(const std::filesystem::path& file) {
    const std::filesystem::path aside = file.parent_path() / kRejectedDir;
    std::error_code ec;
    if (util::create_private_dir(aside)) std::filesystem::rename(file, aside / file.filename(), ec);
    else ec = std::make_error_code(std::errc::io_error);
    if (ec) std::filesystem::remove(file, ec);
}

struct Waiting {};
using Step = std::variant<DeleteOutcome, Waiting>;

// What the tombstones of one pass share: the cloud's answers about its vehicles, each vehicle
// asked once however many look-ups of copies ask about it (vehicle_asks.hpp), and whether the
// pass queued the deletion of a vehicle, which it sends before it ends.
class Pass {
public:
    // The answers for the look-up of the copy `record`'s uploads may have made: those given since
    // no such copy could be stored any more, asked anew otherwise (an answer older than that may
    // miss the copy).
    VehicleAsks& asks_for(const UnansweredCase& record) {
        if (!asks_ || record.storable_until() > asked_from_) {
            asks_.emplace();
            asked_from_ = WallClock::now();
        }
        return *asks_;
    }

    bool vehicles_queued = false;

private:
    std::optional<VehicleAsks> asks_;
    WallClock::time_point asked_from_;
};

// The case's server id: the tombstone's own, the delivered-cases map's, the mirror's. An empty
// id is no id: it would name the collection ("/cases/") instead of one case.
std::optional<std::string> case_server_id(const std::optional<std::string>& own, const std::string& client_uuid) {
    if (own && !own->empty()) return own;
    if (auto d = delivered_external_id(client_uuid); d && !d->empty()) return d;
    if (auto db = cloud_env()->open_mirror()) {
        if (auto m = mirror::case_external_id_on(*db, client_uuid); m && !m->empty()) return m;
    }
    return std::nullopt;
}

Step media_delete(const MediaTombstone& t) {
    // Queued first, id second: a case delivered in between (the case drain may run beside this
    // one) has its id by then, while the other order would find neither and skip the request.
    const bool queued = has_queued_case(t.case_client_uuid);
    auto id = case_server_id(t.case_external_id, t.case_client_uuid);
    if (!id) return queued ? Step{Waiting{}} : Step{DeleteOutcome{DeleteDone{}}};
    auto env = cloud_env();
    auto account = env->account ? env->account() : std::nullopt;
    if (!account) return DeleteOutcome{DeleteFailed{"no token", true}};
    api::ApiRequest req;
    req.method = "DELETE";
    req.path = "/cases/" + api::seg(*id) + "/media/" + api::seg(t.media_client_uuid);
    req.timeout = env->media_timeout;
    auto response = api::send(*account, req);
    if (!response) return DeleteOutcome{DeleteFailed{"delete net: " + response.error().text}};
    if (response->status < 400) return DeleteOutcome{DeleteDone{}};
    return delete_outcome(std::unexpected(api::sync_error_from_status(response->status, response->body)));
}

// A deletion that waits until the cloud can no longer store a copy from an upload that got no
// answer asks again this long after that, so that the run finds that time passed.
constexpr std::chrono::seconds kAskAfterBound{1};

// A run of this drain of its own once the cloud can no longer store a copy from the record.
void ask_again_after(const UnansweredCase& record) {
    const auto wait = std::max(WallClock::duration::zero(), record.storable_until() - WallClock::now()) + kAskAfterBound;
    run_drain_at("deletes-unanswered",
                 std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(wait),
                 delete_drain_thread_body);
}

// The record of an upload of the case that got no answer; nullopt when there is none or it does
// not open under the key loaded now (sealed before a reset of the key, or damaged: it names no
// plate to ask the cloud by, and kept it would wait for good). Without any key loaded, the
// deletion waits.
std::variant<std::optional<UnansweredCase>, Step> unanswered_upload(const std::string& case_client_uuid) {
    auto record = unanswered_case(case_client_uuid);
    if (record) return std::move(*record);
    if (!data_key_loaded()) return Step{Waiting{}};
    util::logger("cases::sync").warn("deletion of case {} settled unasked: {}", case_client_uuid, record.error());
    return std::optional<UnansweredCase>();
}

// For a case whose upload got no answer and that the cloud can no longer store from it: the copy
// the cloud holds, nullopt once it says it holds none; or, while the cloud cannot tell, what
// becomes of the tombstone.
std::variant<std::optional<CloudCopy>, Step> unanswered_copy(const UnansweredCase& record, Pass& pass) {
    auto found = find_cloud_copy(record, vehicles_filing(record), pass.asks_for(record));
    if (found) return std::move(*found);
    const api::SyncError& e = found.error();
    if (e.kind == Kind::Network || e.kind == Kind::RateLimited || e.kind == Kind::Auth) {
        return Step{DeleteOutcome{DeleteFailed{"look-up: " + e.debug(), e.kind == Kind::Auth}}};
    }
    // A vehicle's detail or the search failed for itself: this deletion waits, counted, and the
    // others go on; a later pass asks again.
    retry_kept_work("deletes", delete_drain_thread_body);
    return Step{Waiting{}};
}

// The deletion of a cloud vehicle, queued by a pass that found a copy under it and sent before
// the pass ends. One queued already stays as it is (the user's own deletion of the vehicle stays
// the user's).
void queue_vehicle_deletion(const Tombstone& t, std::string_view id, Pass& pass) {
    if (id.empty()) return;
    auto queued = write_tombstone_unless_queued(t);
    if (!queued) {
        util::logger("cases::sync").warn("vehicle {} stays in the cloud: {}", id, queued.error());
        return;
    }
    pass.vehicles_queued = pass.vehicles_queued || *queued;
}

// A wipe deletes every vehicle of the account. A copy an upload without an answer made after the
// wipe listed the vehicles may have made its vehicle then: that vehicle's deletion is queued
// under the wipe's name.
void delete_vehicle_of_wipe(const std::string& vehicle_external_id, const std::string& wipe, Pass& pass) {
    queue_vehicle_deletion(Tombstone{VehicleTombstone{vehicle_external_id, wipe}}, vehicle_external_id, pass);
}

// The user deleted a vehicle known here alone with its cases, and the cloud's vehicle that listed
// the copy of one of them may be one an upload without an answer made: its deletion is queued,
// to go once it lists no diagnostic any more (the copies of the other cases go first, each by its
// own deletion).
void delete_vehicle_when_empty(const std::string& vehicle_external_id, Pass& pass) {
    queue_vehicle_deletion(Tombstone{EmptyVehicleTombstone{vehicle_external_id}}, vehicle_external_id, pass);
}

// The copy an upload of the case that got no answer may have made, with no id here: while the
// cloud may still store it, also after the cloud said it holds none and after a later upload was
// answered, the deletion waits, counted, with a run of its own for when no copy can come any
// more; then the cloud is asked and the copy it names deleted, for a wipe's deletion (`wipe`)
// with the vehicle that lists it, for the deletion of a vehicle known here alone
// (`vehicle_when_empty`) with that vehicle once it lists nothing else. Done once it holds none.
Step delete_unanswered_copy(const UnansweredCase& record, Pass& pass, const std::optional<std::string>& wipe = std::nullopt,
                            bool vehicle_when_empty = false) {
    if (record.storable_at(WallClock::now())) {
        ask_again_after(record);
        return Waiting{};
    }
    auto found = unanswered_copy(record, pass);
    if (auto* step = std::get_if<Step>(&found)) return std::move(*step);
    const auto& copy = std::get<std::optional<CloudCopy>>(found);
    if (!copy) return DeleteOutcome{DeleteDone{}};
    // The vehicle's deletion is queued before the copy's request, and goes after it (the vehicles'
    // last): a copy deleted without an answer, or a process ended right after, leaves it queued,
    // while a later look-up would find no copy to lead to the vehicle.
    if (wipe) delete_vehicle_of_wipe(copy->vehicle_external_id, *wipe, pass);
    else if (vehicle_when_empty) delete_vehicle_when_empty(copy->vehicle_external_id, pass);
    return delete_outcome(api::delete_remote_case(copy->case_external_id));
}

bool settled(const Step& step) {
    const auto* outcome = std::get_if<DeleteOutcome>(&step);
    return outcome != nullptr && std::holds_alternative<DeleteDone>(*outcome);
}

Step case_delete(const CaseTombstone& t, Pass& pass) {
    // Queued, then in flight, then the id. A deletion writes its tombstone before it removes the
    // queued record, and the case drain marks a case in flight before it looks at its record
    // again for the POST: a case found not queued is either in flight by now, or on record with
    // its id or as sent without an answer, or never sent. A case queued or in flight waits, with
    // or without an id: a copy deleted now would be made again by its upload. The case drain
    // starts this drain again once it has the answer.
    if (has_queued_case(t.case_client_uuid) || case_upload_in_flight_in_process(t.case_client_uuid)) return Waiting{};
    auto upload = unanswered_upload(t.case_client_uuid);
    if (auto* step = std::get_if<Step>(&upload)) return std::move(*step);
    const std::optional<UnansweredCase> unanswered = std::get<std::optional<UnansweredCase>>(std::move(upload));
    // The copy known by its id goes at once. The pair the delivered-cases map holds for it goes
    // with it: a delivery that landed during the deletion left it there for this request.
    if (auto id = case_server_id(t.case_external_id, t.case_client_uuid)) {
        DeleteOutcome outcome = delete_outcome(api::delete_remote_case(*id));
        if (!std::holds_alternative<DeleteDone>(outcome)) return outcome;
        forget_delivered_case(t.case_client_uuid);
    }
    if (unanswered) {
        Step step = delete_unanswered_copy(*unanswered, pass, std::nullopt, t.with_vehicle);
        if (!settled(step)) return step;
    }
    forget_unanswered_case(t.case_client_uuid);
    return DeleteOutcome{DeleteDone{}};
}

// Whether the wipe that queued the tombstone still runs: its mark is there and not declined. No
// choice of the user has sent anything to the cloud since that mark was written.
bool queued_by_running_wipe(const CaseRemoteOnlyTombstone& t) {
    if (!wipe_marked()) return false;
    const auto mark = read_wipe_mark();
    return mark && !mark->declined && queued_by_wipe(Tombstone{t}, *mark);
}

// The deletion of the cloud copy of a case kept here (a wipe's). One with a server id deletes
// that copy at once; one without names none (an empty id would name the collection). A case
// whose upload got no answer may have a copy with no id here, or get one later: the deletion
// then waits and asks as a case's deletion does, and settles, its record gone, only once the
// cloud holds no copy; the vehicle that listed a copy found so goes too.
//
// A case delivered again or queued since: once the wipe that queued the deletion is over, the
// user's later choice sent it, and it is left alone. While that wipe runs, it is an upload that
// was under way when the wipe took the case (a save of another window during the download): the
// deletion waits while the upload is queued or in flight, then deletes the copy named here and
// the one delivered, and takes the case's server id away here again with the pair in the map.
Step remote_only_delete(const CaseRemoteOnlyTombstone& t, Pass& pass) {
    const bool wipe_runs = queued_by_running_wipe(t);
    if (wipe_runs) {
        if (has_queued_case(t.case_client_uuid) || case_upload_in_flight_in_process(t.case_client_uuid)) return Waiting{};
    }
    const auto delivered = delivered_external_id(t.case_client_uuid);
    if (!wipe_runs && (delivered || has_queued_case(t.case_client_uuid))) return DeleteOutcome{DeleteDone{}};
    auto upload = unanswered_upload(t.case_client_uuid);
    if (auto* step = std::get_if<Step>(&upload)) return std::move(*step);
    const std::optional<UnansweredCase> unanswered = std::get<std::optional<UnansweredCase>>(std::move(upload));
    std::vector<std::string> copies;
    if (!t.case_external_id.empty()) copies.push_back(t.case_external_id);
    if (delivered && !delivered->empty() && *delivered != t.case_external_id) copies.push_back(*delivered);
    for (const std::string& id : copies) {
        DeleteOutcome outcome = delete_outcome(api::delete_remote_case(id));
        if (!std::holds_alternative<DeleteDone>(outcome)) return outcome;
        // The copy is gone: a server id still here is one a wipe cut off had not cleared yet, or
        // one the delivery of an upload under way wrote back, and a later wipe would queue the
        // deletion of that copy again.
        if (auto db = cloud_env()->open_mirror()) (void)mirror::clear_case_external_id_on(*db, t.case_client_uuid, id);
    }
    if (delivered) forget_delivered_case(t.case_client_uuid);
    if (!unanswered) return DeleteOutcome{DeleteDone{}};
    Step step = delete_unanswered_copy(*unanswered, pass, t.wipe);
    if (settled(step)) forget_unanswered_case(t.case_client_uuid);
    return step;
}

Step vehicle_delete(const std::string& external_id) {
    if (external_id.empty()) return DeleteOutcome{DeleteDone{}};  // would name the collection
    api::ApiRequest req;
    req.method = "DELETE";
    req.path = "/cases/vehicles/" + api::seg(external_id);
    auto response = api::sync_call(std::move(req));
    if (!response) return delete_outcome(std::unexpected(std::move(response).error()));
    return delete_outcome({});
}

// A vehicle deleted only once its detail, asked now, lists no diagnostic: one that lists another
// case stays, with a log line, and one that is gone needs nothing.
Step empty_vehicle_delete(const EmptyVehicleTombstone& t) {
    if (t.external_id.empty()) return DeleteOutcome{DeleteDone{}};
    auto detail = fetch_vehicle_detail(t.external_id);
    if (!detail) return delete_outcome(std::unexpected(std::move(detail).error()));
    for (const ProblemView& p : detail->problems) {
        if (!p.diagnostics.empty()) {
            util::logger("cases::sync").info("vehicle {} stays in the cloud: it lists another diagnostic", t.external_id);
            return DeleteOutcome{DeleteDone{}};
        }
    }
    return vehicle_delete(t.external_id);
}

Step settle(const Tombstone& t, Pass& pass) {
    return std::visit([&pass](const auto& v) -> Step {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, MediaTombstone>) return media_delete(v);
        else if constexpr (std::is_same_v<T, CaseTombstone>) return case_delete(v, pass);
        else if constexpr (std::is_same_v<T, CaseRemoteOnlyTombstone>) return remote_only_delete(v, pass);
        else if constexpr (std::is_same_v<T, EmptyVehicleTombstone>) return empty_vehicle_delete(v);
        else return vehicle_delete(v.external_id);
    }, t.v);
}

}  // namespace

DeleteOutcome delete_outcome(const api::SyncResult<void>& result) {
    if (result) return DeleteDone{};
    const api::SyncError& e = result.error();
    if (e.kind == Kind::Rejected) return DeleteSetAside{e.text};
    // The thing is not there (any more): nothing is left to delete.
    if (e.kind == Kind::Server && (e.status == 404 || e.status == 410)) return DeleteDone{};
    if (e.kind == Kind::Server && e.status < 500) return DeleteKept{e.debug()};
    return DeleteFailed{e.debug(), e.kind == Kind::Auth};
}

uint32_t rejected_delete_count() {
    auto dir = delete_outbox_dir();
    return dir ? count_rejected(*dir) : 0;
}

void drain_delete_outbox() {
    // A second window leaves the outbox to the first, and wakes it to send what it queued.
    if (!owns_outboxes()) {
        wake_outbox_owner();
        follow_outbox_owner();
        return;
    }
    // One pass at a time: a pass that lists the folder while another still sends what it listed
    // would send the same tombstones again. Never destroyed: detached threads run passes.
    static auto* one_pass = new std::mutex;
    std::lock_guard one_at_a_time(*one_pass);
    // The cases a pass cut off by the end of its process left listed are recorded first: a
    // deletion of one of them must ask the cloud.
    adopt_left_batches();
    auto dir = delete_outbox_dir();
    if (!dir) return;
    Pass pass;
    // The folder is listed again when the pass queued a vehicle's deletion: it goes in this pass,
    // after every copy it was found through. What an earlier listing of the pass held is left to
    // the next pass.
    std::set<std::filesystem::path> listed;
    do {
        pass.vehicles_queued = false;
        auto entries = load_tombstones(*dir);
        if (!entries) return;
        std::erase_if(*entries, [&](const TombstoneEntry& e) { return !listed.insert(e.path).second; });
        // A vehicle's deletion takes its cases with it on the server: the cases' own go first.
        std::stable_partition(entries->begin(), entries->end(),
                              [](const TombstoneEntry& e) { return !deletes_a_vehicle(e.tombstone); });
        for (const TombstoneEntry& e : *entries) {
            const auto sends = hold_tombstone_send(e);
            if (!sends.clear_to_send()) continue;  // taken back, settled meanwhile, or to be taken back
            Step step = settle(e.tombstone, pass);
            if (std::holds_alternative<Waiting>(step)) continue;
            const DeleteOutcome& outcome = std::get<DeleteOutcome>(step);
            if (const auto* failed = std::get_if<DeleteFailed>(&outcome)) {
                if (!failed->auth) api::mark_cloud_failure();
                return;
            }
            if (std::holds_alternative<DeleteKept>(outcome)) continue;
            if (std::holds_alternative<DeleteSetAside>(outcome)) {
                set_tombstone_aside(e.path);
                sync_counts().rejected_edits.fetch_add(1);
                continue;
            }
            std::error_code ec;
            std::filesystem::remove(e.path, ec);
            api::clear_cloud_failure();
        }
    } while (pass.vehicles_queued);
}

void delete_drain_thread_body() {
    drain_delete_outbox();
    // Restored cases that the deletions held back go out once those are gone; the window that
    // drains the outboxes queues them.
    if (owns_outboxes() && queue_restored_cases_if_unblocked() > 0) kick_all_drains();
    publish_pending_changes();
}

void run_delete_drain_thread(const char* name) {
    std::thread t = util::spawn_named(name, delete_drain_thread_body);
    if (t.joinable()) t.detach();
}

}  // namespace cases::sync
