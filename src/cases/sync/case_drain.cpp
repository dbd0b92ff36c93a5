#include "cases/sync/case_drain.hpp"

#include <array>
#include <chrono>
#include <optional>
#include <set>

#include "cases/api/failure_marker.hpp"
#include "cases/api/request.hpp"
#include "cases/cloud_env.hpp"
#include "cases/model/record_read.hpp"
#include "cases/plate.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/drain_gate.hpp"
#include "cases/sync/drain_retry.hpp"
#include "cases/sync/kick_all_drains.hpp"
#include "cases/sync/outbox_files.hpp"
#include "cases/sync/vehicle_ops.hpp"
#include "cases/text_trim.hpp"

namespace cases::sync {
namespace {

DrainGate g_gate;

constexpr std::array<std::string_view, 3> kAckFields = {"externalId", "clientUuid", "status"};

// Plates whose cases wait for a queued plate change: the new plate of every pending vehicle
// operation that changes the plate (or whose earlier plate is unknown).
std::set<std::string> held_back_plates() {
    std::set<std::string> out;
    for (const VehicleOp& op : pending_vehicle_ops()) {
        const std::string plate = normalize_plate(op.plate);
        if (trim_white_space(op.previous_plate).empty() || normalize_plate(op.previous_plate) != plate) out.insert(plate);
    }
    return out;
}

// Cases the server has acknowledged in this pass, settled in small batches: one write of the
// delivered-cases map, one mirror transaction, then the compare-and-delete of each file. A batch
// is settled once it holds kBatch cases or its first acknowledgement is kMaxWait old, so a pass
// that is killed sends again at most a handful of cases the server already has (the server keys
// cases by their client uuid and answers a repeated POST with the same id). The mirror is opened
// once per pass, at the first settle.
class Deliveries {
public:
    ~Deliveries() { settle(); }

    void add(const CaseOutboxEntry& e, std::string external_id) {
        if (pairs_.empty()) first_ = Clock::now();
        pairs_.emplace_back(e.payload.client_uuid, std::move(external_id));
        files_.push_back({e.path, e.text});
        if (pairs_.size() >= kBatch || Clock::now() - first_ >= kMaxWait) settle();
    }

    void settle() {
        if (pairs_.empty()) return;
        mark_cases_delivered(pairs_);
        if (!mirror_tried_) {
            mirror_tried_ = true;
            auto env = cloud_env();
            if (env->open_mirror) mirror_ = env->open_mirror();
        }
        if (mirror_) {
            (void)mirror::in_transaction(*mirror_, [&]() -> util::Status {
                for (const auto& [uuid, id] : pairs_) {
                    (void)mirror::run_statement(
                        *mirror_, "UPDATE case_details SET external_id = ?2 WHERE case_client_uuid = ?1", uuid, id);
                }
                return {};
            });
        }
        for (const auto& [path, text] : files_) remove_if_unchanged(path, text);
        pairs_.clear();
        files_.clear();
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr size_t kBatch = 8;
    static constexpr std::chrono::milliseconds kMaxWait{250};
    std::vector<std::pair<std::string, std::string>> pairs_;
    std::vector<std::pair<std::filesystem::path, std::string>> files_;
    Clock::time_point first_;
    bool mirror_tried_ = false;
    std::optional<mirror::MirrorConnection> mirror_;
};

}  // namespace

util::Result<CaseAck> CaseAck::from_json(std::string_view text) {
    const auto v = QRV_TRY(util::json::parse_strict(text, 16));
    auto r = QRV_TRY(record::open_record(v, {"CaseAck", kAckFields, kAckFields.size()}));
    CaseAck a;
    a.external_id = QRV_TRY(record::read_text(*QRV_TRY(record::required(r, 0, kAckFields[0]))));
    a.client_uuid = QRV_TRY(record::read_text(*QRV_TRY(record::required(r, 1, kAckFields[1]))));
    a.status = QRV_TRY(record::read_text(*QRV_TRY(record::required(r, 2, kAckFields[2]))));
    return a;
}

api::SyncResult<CaseAck> post_case(const api::CloudAccount& account, const CasePayload& payload) {
    auto body = payload.to_json();
    if (!body) return std::unexpected(api::SyncError::rejected("serialize: " + body.error()));
    api::ApiRequest req;
    req.method = "POST";
    req.path = "/cases";
    req.json_body = std::move(*body);
    auto response = api::sync_call_with(account, std::move(req));
    if (!response) return std::unexpected(std::move(response).error());
    const auto text = api::reply_text(*response);
    if (!text) return std::unexpected(text.error());
    auto ack = CaseAck::from_json(*text);
    if (!ack) return std::unexpected(api::SyncError::malformed("Failed to read JSON: " + ack.error()));
    return std::move(*ack);
}

void drain_case_outbox() {
    GatePass pass(g_gate, "cases-redrain", kick_all_drains);
    if (!pass.owned()) return;
    auto dir = case_outbox_dir();
    if (!dir) return;
    auto entries = read_case_outbox(*dir);
    if (!entries || entries->empty()) return;
    auto env = cloud_env();
    auto account = env->account ? env->account() : std::nullopt;
    if (!account) return;
    const std::set<std::string> held_back = held_back_plates();
    Deliveries deliveries;  // settled in small batches and on every way out of the pass
    for (const CaseOutboxEntry& e : *entries) {
        if (e.payload.plate) {
            const std::string plate = normalize_plate(*e.payload.plate);
            if (!plate.empty() && held_back.contains(plate)) continue;
        }
        auto ack = post_case(*account, e.payload);
        if (ack) {
            deliveries.add(e, std::move(ack->external_id));
            api::clear_cloud_failure();
            continue;
        }
        const api::SyncError& err = ack.error();
        using K = api::SyncError::Kind;
        if (err.kind == K::Rejected) continue;
        // Another 4xx answer concerns this case alone: it stays queued and the others go on.
        if (err.kind == K::Server && err.status < 500) continue;
        // A reply that is not the acknowledgement (one that ran out of time in its body, or one
        // the server garbled) ends the pass like a server fault: the cases wait for the retry.
        if (err.kind == K::Network) api::mark_cloud_failure();
        else if (err.kind == K::Server || err.kind == K::RateLimited || err.kind == K::Malformed) note_cloud_away();
        return;
    }
}

}  // namespace cases::sync
