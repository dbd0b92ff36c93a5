#include "cases/sync/version_mark.hpp"

#include <fmt/format.h>

#include "util/siphash.hpp"

namespace cases::sync {
namespace {

struct Fields {
    std::optional<std::string> problem;
    std::optional<int32_t> km;
    std::optional<std::string> unit;
    std::optional<std::string> symptom;
    std::optional<std::string> conclusion;
    std::optional<std::string> codes;
};

void add(std::string& out, const std::optional<std::string>& text) {
    if (text && !text->empty()) {
        out += '\x01';
        out += *text;
    }
    out += '\x1e';
}

std::string mark_of(const Fields& f) {
    std::string canonical;
    add(canonical, f.problem);
    add(canonical, f.km ? std::optional<std::string>(std::to_string(*f.km)) : std::nullopt);
    add(canonical, f.unit);
    add(canonical, f.symptom);
    add(canonical, f.conclusion);
    add(canonical, f.codes);
    return fmt::format("{:016x}", util::siphash13(canonical));
}

}  // namespace

std::string version_mark(const CasePayload& sent) {
    std::optional<std::string> problem;
    if (sent.problem) problem = sent.problem->client_uuid;
    return mark_of({problem, sent.vehicle_km, sent.vehicle_distance_unit, sent.symptom, sent.conclusion,
                    sent.scanner_codes});
}

std::string version_mark(const std::optional<std::string>& problem_client_uuid, const DiagnosticSummary& listed) {
    return mark_of({problem_client_uuid, listed.vehicle_km, listed.vehicle_distance_unit, listed.symptom,
                    listed.conclusion, listed.scanner_codes});
}

}  // namespace cases::sync
