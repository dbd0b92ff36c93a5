/*
 * Converts the engine configuration and the pressure-waveform overlay to and from JSON. Each
 * record has a text writer, a value writer and one reader that takes a strict JSON value. The
 * reader addresses fields by their index in the record's name table, while the text writer spells
 * the same keys as literals. Table, text writer and reader indices therefore have to change
 * together. Readers check types and integer ranges, not whether the fields agree with each other.
 */
#include "elements/engine.hpp"

#include <string_view>

#include "elements/json_rules.hpp"

namespace elements {

namespace jr = json_rules;

namespace {

// The position of a name here is the index given to `required` in `from_json`, and also the
// field's place when the record is read from an array. Inserting a name in the middle shifts every
// later index.
constexpr std::array<std::string_view, 2> kEngineFields{"cylinders", "firing_order"};
constexpr jr::RecordShape kEngineShape{"EngineConfiguration", kEngineFields};

// The order matters twice: indices 0 to 6 are required, while 7 to 11 may be left off the end of
// an array. A new required field placed after index 6 would make the shorter arrays fail.
constexpr std::array<std::string_view, 12> kOverlayFields{
    "n_cylinders",  "cylinders_sequence", "pms",          "x",
    "y",            "w",                  "h",            "color_power",
    "color_exhaust", "color_intake",      "color_compression", "label_inside_drawing"};
constexpr jr::RecordShape kOverlayShape{"PressureWaveformOverlays", kOverlayFields};

// Binds the element reader so that the list can be read as one field. A bad third element is
// reported with the prefix "[2]: " before the field name is added.
util::Result<std::vector<int32_t>> read_sequence(const util::json::Value& v) {
    return jr::read_list<int32_t>(v, jr::read_i32);
}

}  // namespace

// ---- EngineConfiguration -------------------------------------------------------------------

void EngineConfiguration::to_json(std::string& out) const {
    // Four cylinders with the usual order give {"cylinders":4,"firing_order":"1, 3, 4, 2"}; the
    // order is a single string, not a list of numbers.
    out += "{\"cylinders\":";
    jr::write_uint(out, cylinders);
    out += ",\"firing_order\":";
    util::json::write_string(out, firing_order);
    out += '}';
}

nlohmann::json EngineConfiguration::to_value() const {
    nlohmann::json o = nlohmann::json::object();
    o["cylinders"] = jr::value_unsigned(cylinders);
    o["firing_order"] = firing_order;
    return o;
}

// The count is not compared with the text: 6 cylinders with "1, 2" reads successfully. The first
// failing field ends the read and no partial record is returned.
util::Result<EngineConfiguration> EngineConfiguration::from_json(const util::json::Value& v) {
    auto f = QRV_TRY(jr::RecordFields::open(v, kEngineShape));
    EngineConfiguration c;
    c.cylinders = QRV_TRY(f.required<uint32_t>(0, jr::read_u32));
    c.firing_order = QRV_TRY(f.required<std::string>(1, jr::read_string));
    return c;
}

void write_optional_json(std::string& out, const std::optional<EngineConfiguration>& c) {
    jr::write_optional(out, c, jr::write_record);
}

// Gives null for an absent configuration, matching what `write_optional_json` appends to the text
// form.
nlohmann::json optional_to_value(const std::optional<EngineConfiguration>& c) { return jr::optional_record_value(c); }

// ---- PressureWaveformOverlays --------------------------------------------------------------

void PressureWaveformOverlays::to_json(std::string& out) const {
    out += "{\"n_cylinders\":";
    jr::write_uint(out, n_cylinders);
    out += ",\"cylinders_sequence\":";
    // The sequence is an array of integers, e.g. [1,3,4,2], unlike the string in
    // EngineConfiguration.
    jr::write_list(out, cylinders_sequence, jr::write_int);
    out += ",\"pms\":";
    jr::write_int(out, pms);
    out += ",\"x\":";
    jr::write_int(out, x);
    out += ",\"y\":";
    jr::write_int(out, y);
    out += ",\"w\":";
    jr::write_int(out, w);
    out += ",\"h\":";
    jr::write_int(out, h);
    out += ",\"color_power\":";
    // An absent colour is written as null rather than as its default colour, so a reader can still
    // tell "not chosen" from a chosen colour that happens to equal the default.
    jr::write_optional_rgba8(out, color_power);
    out += ",\"color_exhaust\":";
    jr::write_optional_rgba8(out, color_exhaust);
    out += ",\"color_intake\":";
    jr::write_optional_rgba8(out, color_intake);
    out += ",\"color_compression\":";
    jr::write_optional_rgba8(out, color_compression);
    out += ",\"label_inside_drawing\":";
    jr::write_bool(out, label_inside_drawing);
    out += '}';
}

nlohmann::json PressureWaveformOverlays::to_value() const {
    nlohmann::json o = nlohmann::json::object();
    o["n_cylinders"] = jr::value_unsigned(n_cylinders);
    o["cylinders_sequence"] = jr::list_value(cylinders_sequence, jr::value_signed);
    // Coordinates may be negative: -5 stays a signed number, while 5 is stored as unsigned.
    o["pms"] = jr::value_signed(pms);
    o["x"] = jr::value_signed(x);
    o["y"] = jr::value_signed(y);
    o["w"] = jr::value_signed(w);
    o["h"] = jr::value_signed(h);
    o["color_power"] = jr::value_optional_rgba8(color_power);
    o["color_exhaust"] = jr::value_optional_rgba8(color_exhaust);
    o["color_intake"] = jr::value_optional_rgba8(color_intake);
    o["color_compression"] = jr::value_optional_rgba8(color_compression);
    o["label_inside_drawing"] = label_inside_drawing;
    return o;
}

// `drag_start` has no entry in the field table, so a record read from JSON keeps it at four zeros.
util::Result<PressureWaveformOverlays> PressureWaveformOverlays::from_json(const util::json::Value& v) {
    auto f = QRV_TRY(jr::RecordFields::open(v, kOverlayShape));
    PressureWaveformOverlays p;
    p.n_cylinders = QRV_TRY(f.required<uint32_t>(0, jr::read_u32));
    p.cylinders_sequence = QRV_TRY(f.required<std::vector<int32_t>>(1, read_sequence));
    p.pms = QRV_TRY(f.required<int32_t>(2, jr::read_i32));
    p.x = QRV_TRY(f.required<int32_t>(3, jr::read_i32));
    p.y = QRV_TRY(f.required<int32_t>(4, jr::read_i32));
    p.w = QRV_TRY(f.required<int32_t>(5, jr::read_i32));
    p.h = QRV_TRY(f.required<int32_t>(6, jr::read_i32));
    // The colours and the label flag have declared defaults in both forms: an array of 7 to 12
    // elements is accepted.
    using OptColor = std::optional<util::Rgba8>;
    // `defaulted` is used instead of `optional` because `optional` fails on an array that ends
    // early. The value type is itself optional, so an explicit null also reads as absent.
    p.color_power = QRV_TRY(f.defaulted<OptColor>(7, std::nullopt, jr::read_optional_rgba8));
    p.color_exhaust = QRV_TRY(f.defaulted<OptColor>(8, std::nullopt, jr::read_optional_rgba8));
    p.color_intake = QRV_TRY(f.defaulted<OptColor>(9, std::nullopt, jr::read_optional_rgba8));
    p.color_compression = QRV_TRY(f.defaulted<OptColor>(10, std::nullopt, jr::read_optional_rgba8));
    // A missing flag means true, the same as the member's initialiser. Null is not accepted here,
    // since the type is a plain bool.
    p.label_inside_drawing = QRV_TRY(f.defaulted<bool>(11, true, jr::read_bool));
    return p;
}

}  // namespace elements
