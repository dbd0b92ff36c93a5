#pragma once
// The complete record of one diagnostic (case): its vehicle, problem, diagnosis texts and
// captures with their drawing state and media. One JSON form (camelCase keys, every member
// always written in declaration order) serves the cloud's answer, the mirror's cached
// `detail_json`, the backup's list of cases and the change hash of a reloaded case.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cases/media_meta.hpp"
#include "cases/model/json_tree.hpp"
#include "cases/model/response_body.hpp"
#include "util/json.hpp"
#include "util/result.hpp"

namespace cases {

struct MediaRef {
    std::string client_uuid;
    std::string kind;
    std::optional<uint32_t> duration_ms;

    friend bool operator==(const MediaRef&, const MediaRef&) = default;
};

struct CaseCaptureDetail {
    std::string client_uuid;
    std::string kind;
    std::optional<JsonTree> annotations;  // a DrawingState object, never looked into here
    std::vector<MediaRef> media;

    friend bool operator==(const CaseCaptureDetail&, const CaseCaptureDetail&) = default;
};

struct CaseDetail {
    std::string external_id;  // empty while the case exists only locally
    std::string client_uuid;
    std::string status;
    std::optional<std::string> plate;
    std::optional<std::string> vehicle_make;
    std::optional<std::string> vehicle_model;
    std::optional<std::string> owner_name;
    std::optional<std::string> problem_client_uuid;
    std::optional<std::string> problem_label;
    std::optional<std::string> problem_status;
    std::optional<int32_t> vehicle_km;
    std::optional<std::string> vehicle_distance_unit;  // "KM" or "MI"
    std::optional<std::string> symptom;
    std::optional<std::string> conclusion;
    std::optional<std::string> scanner_codes;
    std::optional<std::string> created_at;  // carried unchanged, never parsed
    std::vector<CaseCaptureDetail> captures;

    friend bool operator==(const CaseDetail&, const CaseDetail&) = default;

    // Compact JSON; equal records give byte-identical texts.
    [[nodiscard]] std::string to_json() const;
    // SipHash-1-3 with zero keys over to_json(): tells a reloaded copy from the one shown.
    [[nodiscard]] uint64_t content_hash() const;

    // Reads one record from a parsed value (object, or positional array).
    [[nodiscard]] static util::Result<CaseDetail> deserialize(const util::json::Value& v);
    // Exactly one value, then only JSON white space.
    [[nodiscard]] static util::Result<CaseDetail> from_json(std::string_view text);
    // Reads the whole body, at most kMaxCaseDetailBytes; JSON failures and a longer body read
    // "Failed to read JSON: …", a body read error keeps its own text.
    [[nodiscard]] static util::Result<CaseDetail> from_reader(ResponseBody& body);

    // One MediaMeta per media entry, captures in order, media in order within each.
    [[nodiscard]] std::vector<MediaMeta> media_items() const;
};

// The largest case record read from a response body: many captures, each with its drawing, fit
// well inside; a body beyond it is refused before it fills memory.
inline constexpr size_t kMaxCaseDetailBytes = 32u << 20;

// Deepest nesting of arrays and objects accepted in a case record, its own levels included.
inline constexpr size_t kCaseDetailMaxDepth = 127;

}  // namespace cases
