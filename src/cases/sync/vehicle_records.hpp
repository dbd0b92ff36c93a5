#pragma once
// The cloud's vehicle records as the mirror stores and rebuilds them: a vehicle of the vehicle
// list, and one vehicle's detail with its problems and their diagnostics. The sync engine owns
// their JSON forms; the mirror only maps their fields to columns.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cases {

struct VehicleSummary {
    std::string external_id;
    std::optional<std::string> plate;
    std::optional<std::string> vehicle_make;
    std::optional<std::string> vehicle_model;
    std::optional<int32_t> vehicle_year;
    std::optional<std::string> owner_name;
    uint32_t problem_count = 0;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;

    friend bool operator==(const VehicleSummary&, const VehicleSummary&) = default;
};

struct DiagnosticSummary {
    std::string external_id;
    std::optional<std::string> client_uuid;
    std::optional<std::string> vehicle_distance_unit;
    std::optional<std::string> symptom;
    std::optional<std::string> conclusion;
    std::optional<std::string> scanner_codes;
    std::optional<std::string> saved_at;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
    std::optional<int32_t> vehicle_km;

    friend bool operator==(const DiagnosticSummary&, const DiagnosticSummary&) = default;
};

struct ProblemView {
    std::string external_id;
    std::optional<std::string> client_uuid;
    std::optional<std::string> label;
    std::optional<std::string> status;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
    std::optional<std::string> resolution_notes;
    std::vector<DiagnosticSummary> diagnostics;

    friend bool operator==(const ProblemView&, const ProblemView&) = default;
};

struct VehicleDetail {
    std::string external_id;
    std::optional<std::string> plate;
    std::optional<std::string> vehicle_make;
    std::optional<std::string> vehicle_model;
    std::optional<std::string> owner_name;
    std::optional<int32_t> vehicle_year;
    std::vector<ProblemView> problems;

    friend bool operator==(const VehicleDetail&, const VehicleDetail&) = default;
};

}  // namespace cases
