#pragma once
// The fields of a case that a save made from a window can change, as a set: which of them the
// user changed in that save. A save applies those to the version of the case stored now and
// leaves every other field as stored, so that a change made elsewhere since the window filled
// its copy is not set back.

#include <cstdint>

#include "cases/model/case_detail.hpp"

namespace cases {

enum class CaseField : uint8_t {
    Plate,
    Vehicle,  // make, model and owner
    Km,
    DistanceUnit,
    Symptom,
    Conclusion,
    ScannerCodes,
    Problem,  // the problem the case belongs to, with its label
};

class CaseFields {
public:
    constexpr CaseFields() = default;
    [[nodiscard]] static constexpr CaseFields all() { return CaseFields(0xFF); }

    constexpr CaseFields& add(CaseField f) {
        bits_ = static_cast<uint8_t>(bits_ | bit(f));
        return *this;
    }
    constexpr CaseFields& remove(CaseField f) {
        bits_ = static_cast<uint8_t>(bits_ & ~bit(f));
        return *this;
    }
    [[nodiscard]] constexpr bool has(CaseField f) const { return (bits_ & bit(f)) != 0; }
    [[nodiscard]] constexpr bool empty() const { return bits_ == 0; }
    [[nodiscard]] constexpr CaseFields operator|(CaseFields o) const { return CaseFields(static_cast<uint8_t>(bits_ | o.bits_)); }

    friend constexpr bool operator==(CaseFields, CaseFields) = default;

private:
    explicit constexpr CaseFields(uint8_t bits) : bits_(bits) {}
    static constexpr uint8_t bit(CaseField f) { return static_cast<uint8_t>(1u << static_cast<unsigned>(f)); }

    uint8_t bits_ = 0;
};

// `to` with the fields of `fields` taken from `from`; the rest of `to` stays.
inline void take_fields(CaseDetail& to, const CaseDetail& from, CaseFields fields) {
    if (fields.has(CaseField::Plate)) to.plate = from.plate;
    if (fields.has(CaseField::Vehicle)) {
        to.vehicle_make = from.vehicle_make;
        to.vehicle_model = from.vehicle_model;
        to.owner_name = from.owner_name;
    }
    if (fields.has(CaseField::Km)) to.vehicle_km = from.vehicle_km;
    if (fields.has(CaseField::DistanceUnit)) to.vehicle_distance_unit = from.vehicle_distance_unit;
    if (fields.has(CaseField::Symptom)) to.symptom = from.symptom;
    if (fields.has(CaseField::Conclusion)) to.conclusion = from.conclusion;
    if (fields.has(CaseField::ScannerCodes)) to.scanner_codes = from.scanner_codes;
    if (fields.has(CaseField::Problem)) {
        to.problem_client_uuid = from.problem_client_uuid;
        to.problem_label = from.problem_label;
    }
}

}  // namespace cases
