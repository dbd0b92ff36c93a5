#pragma once
// The vehicle outbox "cases-vehicle-outbox": one sealed VehicleOp per server vehicle whose
// edit is waiting to be sent ("v-<cleaned id>.json"), and its drain, the first of every run of
// all drains. A later edit replaces the queued one but keeps its previous_plate, the plate the
// server knew, which holds back the cases of the new plate until the change has been sent.

#include <filesystem>
#include <string>
#include <vector>

#include "cases/api/sync_error.hpp"
#include "util/result.hpp"

namespace cases::sync {

// The one variant, "op": "update".
struct VehicleOp {
    std::string vehicle_external_id;
    std::string plate;
    std::string previous_plate;
    std::string make;
    std::string model;
    std::string owner;

    friend bool operator==(const VehicleOp&, const VehicleOp&) = default;

    // Compact, the tag first, every member written (empty ones as "").
    [[nodiscard]] util::Result<std::string> to_json() const;
    // Needs "op" = "update", "vehicle_external_id" and "plate"; the rest default to "".
    [[nodiscard]] static util::Result<VehicleOp> from_json(std::string_view text);
};

struct VehicleOutboxEntry {
    std::filesystem::path path;
    VehicleOp op;
    std::string text;  // the plaintext as read
};

[[nodiscard]] util::Result<std::vector<VehicleOutboxEntry>> read_vehicle_outbox(const std::filesystem::path& dir);
// Never fails: an empty list when the folder cannot be had.
[[nodiscard]] std::vector<VehicleOp> pending_vehicle_ops();

// Writes the operation (keeping the previous_plate of one already queued for the vehicle).
[[nodiscard]] util::Status queue_vehicle_op(const VehicleOp& op);

// POST "/cases/vehicles/{id}" with make, model, ownerName, plate.
[[nodiscard]] api::SyncResult<void> post_vehicle_update(const VehicleOp& op);

// One pass over the outbox (single-flight; a call during a pass turns into one more run of all
// drains on "cases-redrain").
void drain_vehicle_outbox();

}  // namespace cases::sync
