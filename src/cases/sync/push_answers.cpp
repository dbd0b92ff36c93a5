#include "cases/sync/push_answers.hpp"

#include "cases/api/case_calls.hpp"
#include "cases/sync/cloud_case_lookup.hpp"
#include "cases/sync/drain_retry.hpp"
#include "cases/sync/kick_all_drains.hpp"
#include "util/logging.hpp"

namespace cases::sync {
namespace {

using Kind = api::SyncError::Kind;

// A failure that says nothing of one case: asking about the next one would fail alike.
bool cloud_away(const api::SyncError& e) {
    return e.kind == Kind::Network || e.kind == Kind::Auth || e.kind == Kind::RateLimited;
}

// The cloud's copy of the case, looked up by the vehicles that may list it.
api::SyncResult<std::optional<HeldCopy>> look_up(const Candidate& c, VehicleAsks& asks) {
    auto found = find_cloud_copy(c.sought, c.filing, asks, CopySearch::KnownPlates);
    if (!found) return std::unexpected(std::move(found).error());
    if (!*found) return std::optional<HeldCopy>();
    return HeldCopy{(*found)->case_external_id, (*found)->vehicle_external_id, std::nullopt};
}

// The case by the server id its backup named: a copy of another case under that id (the cloud
// gave the id again) says nothing of this one, which is then looked up as any other.
api::SyncResult<std::optional<HeldCopy>> ask_by_id(const Candidate& c, const std::string& id, VehicleAsks& asks) {
    auto fetched = api::fetch_case_detail(id);
    if (!fetched) {
        const api::SyncError& e = fetched.error();
        if (e.kind == Kind::Server && e.status == 404) return std::optional<HeldCopy>();
        return std::unexpected(e);
    }
    if (fetched->client_uuid != c.sought.case_client_uuid) return look_up(c, asks);
    return HeldCopy{id, std::nullopt, std::move(*fetched)};
}

api::SyncResult<std::optional<HeldCopy>> ask(const Candidate& c, VehicleAsks& asks) {
    if (c.restored && !c.restored->server_id.empty()) return ask_by_id(c, c.restored->server_id, asks);
    return look_up(c, asks);
}

}  // namespace

bool fetch_held_copy(const std::string& case_client_uuid, HeldCopy& held) {
    if (held.copy) return true;
    auto fetched = api::fetch_case_detail(held.case_external_id);
    if (!fetched || fetched->client_uuid != case_client_uuid) {
        util::logger("cases::sync").warn("case {} waits: the cloud holds it, and its copy could not be fetched: {}",
                                         case_client_uuid,
                                         fetched ? std::string("another case answered") : fetched.error().debug());
        return false;
    }
    held.copy = std::move(*fetched);
    return true;
}

Answers ask_cloud_first(const std::vector<Candidate>& candidates, VehicleAsks& asks) {
    Answers out;
    bool away = false;
    for (const Candidate& c : candidates) {
        const std::string& uuid = c.sought.case_client_uuid;
        if (away) {
            out.cannot_tell.push_back(uuid);
            continue;
        }
        auto found = ask(c, asks);
        if (!found) {
            away = cloud_away(found.error());
            out.cannot_tell.push_back(uuid);
            continue;
        }
        if (*found) out.holds.emplace(uuid, std::move(**found));
        else out.lacks.insert(uuid);
    }
    if (!out.cannot_tell.empty()) {
        util::logger("cases::sync").info("{} local cases wait: the cloud could not tell whether it holds them",
                                         out.cannot_tell.size());
        retry_kept_work("local cases", [] { kick_all_drains(); });
    }
    return out;
}

}  // namespace cases::sync
