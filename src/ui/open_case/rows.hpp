#pragma once
// The display rows of the open-case browser: every text already formatted in the current
// language, plus the raw values the browser sorts, searches and acts on. The case operations
// build them from the mirror's and the cloud's records; the browser only draws them.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace ui {

// Time key of an absent or unreadable date: sorts after every dated row.
inline constexpr int64_t kNoTimeKey = std::numeric_limits<int64_t>::max();

struct VehicleRow {
    std::string id;
    std::string title;       // plate, or plate " · " make model
    std::string details;     // owner " · " problem count
    std::string plate;
    std::string make;
    std::string model;
    std::string owner;       // as received, not trimmed
    std::string search_key;  // lower-cased plate, normalised plate, make, model, owner
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;

    friend bool operator==(const VehicleRow&, const VehicleRow&) = default;
};

struct DiagnosticRow {
    std::string id;
    std::string saved_rel;
    std::string saved_abs;
    std::string km_text;
    std::string conclusion;
    std::string scanner_codes;
    std::string added_text;
    std::string updated_text;
    std::optional<std::string> client_uuid;

    friend bool operator==(const DiagnosticRow&, const DiagnosticRow&) = default;
};

struct ProblemRow {
    int64_t created_ts = kNoTimeKey;  // microseconds since the Unix epoch
    int64_t updated_ts = kNoTimeKey;
    std::optional<std::string> client_uuid;
    std::string id;
    std::string label;
    std::string status = "open";
    std::string last_saved_rel;
    std::string last_saved_abs;
    std::string added_text;
    std::string updated_text;
    std::string resolution;
    std::vector<DiagnosticRow> diagnostics;

    friend bool operator==(const ProblemRow&, const ProblemRow&) = default;
};

// The opened vehicle with its problems.
struct VehicleProblems {
    std::string vehicle_id;
    std::string plate;
    std::optional<std::string> make;
    std::optional<std::string> model;
    std::optional<std::string> owner;
    std::vector<ProblemRow> rows;
};

}  // namespace ui
