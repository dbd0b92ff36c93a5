#pragma once
// CasePayload: one saved case (a diagnostic with its problem and captures) on its way to the
// cloud. Its compact JSON text (camelCase keys in declaration order, absent optional keys left
// out, "captures" always written) is both the body of POST "/cases" and, sealed, the content
// of the case's outbox file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace cases {

struct CapturePayload {
    std::string client_uuid;
    std::string kind;  // "screenshot", "background", "video_clip"
    // The capture's drawing as one compact JSON value, carried unchanged and never looked into.
    std::optional<std::string> annotations;
    std::optional<std::string> captured_at;  // RFC 3339

    friend bool operator==(const CapturePayload&, const CapturePayload&) = default;
};

struct ProblemPayload {
    std::string client_uuid;
    std::optional<std::string> label;
    // Only ever "open" from this program, when a save reopens the problem: a payload never
    // closes a problem (a resolution goes out as the problem's status change).
    std::optional<std::string> status;

    friend bool operator==(const ProblemPayload&, const ProblemPayload&) = default;

    // The problem part of a save from the open case: none without a problem id; the label is
    // the open case's label of its problem (the latest this window knows, so that a save never
    // puts back a label the user has since changed); status "open" when the save reopens a
    // resolved problem.
    [[nodiscard]] static std::optional<ProblemPayload> from_current_case(const std::optional<std::string>& problem_uuid,
                                                                         const std::optional<std::string>& label,
                                                                         bool reopen_problem);
};

struct CasePayload {
    std::string client_uuid;
    std::string status;  // "saved" (or "draft")
    std::optional<std::string> plate;
    std::optional<ProblemPayload> problem;
    std::optional<std::string> vehicle_make;
    std::optional<std::string> vehicle_model;
    std::optional<std::string> owner_name;
    std::optional<int32_t> vehicle_year;
    std::optional<int32_t> vehicle_km;
    std::optional<std::string> vehicle_distance_unit;  // "KM" or "MI"
    std::optional<std::string> symptom;
    std::optional<std::string> conclusion;
    std::optional<std::string> scanner_codes;
    std::optional<std::string> captured_at;
    std::vector<CapturePayload> captures;

    friend bool operator==(const CasePayload&, const CasePayload&) = default;

    [[nodiscard]] util::Result<std::string> to_json() const;
    // An object (unknown keys skipped however often they repeat, a field given twice refused)
    // or a positional array; null means absent for every optional field; integers exact and
    // within 32 bits.
    [[nodiscard]] static util::Result<CasePayload> from_json(std::string_view text);
};

}  // namespace cases
