/*
 * Keeps vehicle edits as sealed records in an outbox folder until they can be posted.
 * queue_vehicle_op writes one record per vehicle id, and read_vehicle_outbox opens the folder and
 * turns each record back into a VehicleOp, both for pending_vehicle_ops and for the drain.
 * drain_vehicle_outbox posts the entries one after another and hands each answer, with the
 * record's path and text, to settle_operation. The gate is shared by all drains of the process,
 * while the folder lock covers the read and rewrite in queue_vehicle_op.
 */
#include "cases/sync/vehicle_ops.hpp"

#include "cases/api/request.hpp"
#include "cases/sync/drain_gate.hpp"
#include "cases/sync/kick_all_drains.hpp"
#include "cases/sync/op_records.hpp"
#include "cases/sync/outbox_files.hpp"
#include "util/utf8.hpp"

namespace cases::sync {
namespace {

DrainGate g_gate;

}  // namespace

util::Result<std::string> VehicleOp::to_json() const {
    std::string out = "{";
    write_member(out, "op", "update", true);
    write_member(out, "vehicle_external_id", vehicle_external_id);
    write_member(out, "plate", plate);
    write_member(out, "previous_plate", previous_plate);
    write_member(out, "make", make);
    write_member(out, "model", model);
    write_member(out, "owner", owner);
    out.push_back('}');
    // One check over the finished text covers all six values, so bad bytes in any of them fail the
    // operation before it is stored.
    if (!util::utf8::is_valid(out)) return util::fail("vehicle operation text is not valid UTF-8");
    return out;
}

util::Result<VehicleOp> VehicleOp::from_json(std::string_view text) {
    auto m = QRV_TRY(read_text_members(
        text, {"op", "vehicle_external_id", "plate", "previous_plate", "make", "model", "owner"}));
    if (!m.contains("op")) return util::fail("missing field `op`");
    if (m["op"] != "update") return util::fail("unknown variant `{}`, expected `update`", m["op"]);
    if (!m.contains("vehicle_external_id")) return util::fail("missing field `vehicle_external_id`");
    if (!m.contains("plate")) return util::fail("missing field `plate`");
    // Indexing the map adds an empty string for a key it lacks, which is how the optional members
    // get their "" default.
    return VehicleOp{m["vehicle_external_id"], m["plate"], m["previous_plate"], m["make"], m["model"], m["owner"]};
}

util::Result<std::vector<VehicleOutboxEntry>> read_vehicle_outbox(const std::filesystem::path& dir) {
    auto records = QRV_TRY(read_sealed_folder(dir, kMaxOpRecordBytes));
    std::vector<VehicleOutboxEntry> out;
    for (OpenedRecord& r : records) {
        auto op = VehicleOp::from_json(r.plaintext);
        // A record that does not parse is passed over and its file stays, so one bad record does
        // not hold up the others.
        if (!op) continue;
        out.push_back({std::move(r.path), std::move(*op), std::move(r.plaintext)});
    }
    return out;
}

std::vector<VehicleOp> pending_vehicle_ops() {
    std::vector<VehicleOp> out;
    auto dir = vehicle_outbox_dir();
    if (!dir) return out;
    auto entries = read_vehicle_outbox(*dir);
    if (!entries) return out;
    for (VehicleOutboxEntry& e : *entries) out.push_back(std::move(e.op));
    return out;
}

util::Status queue_vehicle_op(const VehicleOp& op) {
    const auto dir = QRV_TRY(vehicle_outbox_dir());
    const auto path = QRV_TRY(op_record_path(dir, 'v', op.vehicle_external_id));
    VehicleOp next = op;
    // The read of the queued previous_plate and the write are one step for other writers.
    std::lock_guard lock(folder_lock(dir));
    if (auto text = open_sealed_file(path, kMaxOpRecordBytes)) {
        // With A to B queued and a new edit from B to C, the record becomes plate C with
        // previous_plate A. If the queued record cannot be opened or parsed, the previous_plate
        // given by the caller stands.
        if (auto queued = VehicleOp::from_json(*text)) next.previous_plate = queued->previous_plate;
    }
    auto json = next.to_json();
    if (!json) return util::fail("serialize: {}", json.error());
    const std::string sealed = QRV_TRY(seal_case_metadata(*json));
    return write_atomic(path, sealed);
}

api::SyncResult<void> post_vehicle_update(const VehicleOp& op) {
    api::ApiRequest req;
    req.method = "POST";
    req.path = "/cases/vehicles/" + api::seg(op.vehicle_external_id);
    std::string body = "{";
    write_member(body, "make", op.make, true);
    write_member(body, "model", op.model);
    write_member(body, "ownerName", op.owner);
    write_member(body, "plate", op.plate);
    body.push_back('}');
    req.json_body = std::move(body);
    auto response = api::sync_call(std::move(req));
    if (!response) return std::unexpected(std::move(response).error());
    return {};
}

void drain_vehicle_outbox() {
    GatePass pass(g_gate, "cases-redrain", kick_all_drains);
    if (!pass.owned()) return;
    auto dir = vehicle_outbox_dir();
    if (!dir) return;
    auto entries = read_vehicle_outbox(*dir);
    if (!entries) return;
    for (const VehicleOutboxEntry& e : *entries) {
        // A false result ends the pass and leaves the remaining entries in the folder for a later
        // one.
        if (!settle_operation(post_vehicle_update(e.op), e.path, e.text)) return;
    }
}

}  // namespace cases::sync
