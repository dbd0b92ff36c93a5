/*
 * Turns a case into compact JSON text, hashes that text, and lists the media of its captures. The
 * text grows in one string: to_json appends the case's fields in a fixed order and hands each
 * capture to write_capture, which hands each media item to write_media. Absent optional values are
 * written as null, not left out, so every case has the same keys. Because content_hash covers
 * exactly this text, a change to key names, key order or null handling also changes the hash of a
 * case that did not change.
 */
#include <fmt/format.h>

#include "cases/model/case_detail.hpp"
#include "util/siphash.hpp"

namespace cases {
namespace {

// Puts the separating comma before the key, so `first` must be true for the key right after an
// opening brace and for no other: key(out, "kind") appends `,"kind":`.
void key(std::string& out, std::string_view k, bool first = false) {
    if (!first) out.push_back(',');
    out.push_back('"');
    out += k;  // our keys need no escaping
    out += "\":";
}

void text(std::string& out, const std::string& s) { util::json::write_string(out, s); }

void opt_text(std::string& out, const std::optional<std::string>& s) {
    if (s) util::json::write_string(out, *s);
    else out += "null";
}

template <class Int>
void opt_int(std::string& out, const std::optional<Int>& v) {
    // Tests for presence, not for value: a stored 0 is written as 0, and only an empty optional
    // becomes null.
    if (v) fmt::format_to(std::back_inserter(out), "{}", *v);
    else out += "null";
}

void write_media(std::string& out, const MediaRef& m) {
    out.push_back('{');
    key(out, "clientUuid", true);
    text(out, m.client_uuid);
    key(out, "kind");
    text(out, m.kind);
    key(out, "durationMs");
    opt_int(out, m.duration_ms);
    out.push_back('}');
}

void write_capture(std::string& out, const CaseCaptureDetail& c) {
    out.push_back('{');
    key(out, "clientUuid", true);
    text(out, c.client_uuid);
    key(out, "kind");
    text(out, c.kind);
    key(out, "annotations");
    // The annotations append themselves as JSON in place, not as a quoted string.
    if (c.annotations) c.annotations->write(out);
    else out += "null";
    key(out, "media");
    out.push_back('[');
    for (size_t i = 0; i < c.media.size(); ++i) {
        if (i != 0) out.push_back(',');
        write_media(out, c.media[i]);
    }
    out += "]}";
}

}  // namespace

std::string CaseDetail::to_json() const {
    std::string out;
    out.reserve(128);
    out.push_back('{');
    key(out, "externalId", true);
    text(out, external_id);
    key(out, "clientUuid");
    text(out, client_uuid);
    key(out, "status");
    text(out, status);
    key(out, "plate");
    opt_text(out, plate);
    key(out, "vehicleMake");
    opt_text(out, vehicle_make);
    key(out, "vehicleModel");
    opt_text(out, vehicle_model);
    key(out, "ownerName");
    opt_text(out, owner_name);
    key(out, "problemClientUuid");
    opt_text(out, problem_client_uuid);
    key(out, "problemLabel");
    opt_text(out, problem_label);
    key(out, "problemStatus");
    opt_text(out, problem_status);
    key(out, "vehicleKm");
    opt_int(out, vehicle_km);
    key(out, "vehicleDistanceUnit");
    opt_text(out, vehicle_distance_unit);
    key(out, "symptom");
    opt_text(out, symptom);
    key(out, "conclusion");
    opt_text(out, conclusion);
    key(out, "scannerCodes");
    opt_text(out, scanner_codes);
    key(out, "createdAt");
    opt_text(out, created_at);
    key(out, "captures");
    out.push_back('[');
    for (size_t i = 0; i < captures.size(); ++i) {
        if (i != 0) out.push_back(',');
        write_capture(out, captures[i]);
    }
    out += "]}";
    return out;
}

// The order of captures and media counts too: the same captures in another order give another
// hash. The named local keeps the bytes alive while the span points at them.
uint64_t CaseDetail::content_hash() const {
    const std::string text = to_json();
    return util::siphash13(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// Flattens the captures into one list, in capture order and then media order; a case without media
// gives an empty list.
std::vector<MediaMeta> CaseDetail::media_items() const {
    std::vector<MediaMeta> out;
    for (const auto& c : captures) {
        for (const auto& m : c.media) {
            // The uuids go in by position as item, case, capture, and a swap would still compile.
            // Every kind other than "video_clip" gets image/png, an unknown one included.
            out.push_back(MediaMeta{m.client_uuid, client_uuid, c.client_uuid, m.kind,
                                    m.kind == "video_clip" ? "video/mp4" : "image/png", m.duration_ms});
        }
    }
    return out;
}

}  // namespace cases
