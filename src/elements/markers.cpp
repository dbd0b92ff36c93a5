/*
 * Turns canvas lines and wheel ticks into JSON and back. A record can be appended as text to the
 * caller's string, built as an nlohmann tree, or read from a parsed value. The writers spell out
 * their keys, while the readers ask for a field by its position in a name table near the top, so a
 * new or moved field has to be changed in both writers, the table and the reader together.
 */
#include "elements/markers.hpp"

#include <array>

#include "elements/json_rules.hpp"

namespace elements {

namespace jr = json_rules;

namespace {

// Indexed by the enum's numeric value and also searched by the reader, so the order has to follow
// the Orientation enumerators: Horizontal is 1 and picks the second name.
constexpr std::array<std::string_view, 2> kOrientationNames{"Vertical", "Horizontal"};

// Positions matter: from_json asks for a field by its index here, so coordinate is 0 and
// highlighted is 5. Moving a name without renumbering the reads would pair indices with the wrong
// members.
constexpr std::array<std::string_view, 6> kMarkerFields{"coordinate", "orientation",  "dashed",
                                                        "degrees",    "label_offset", "highlighted"};
constexpr jr::RecordShape kMarkerShape{"Marker", kMarkerFields};

constexpr std::array<std::string_view, 3> kTickFields{"x", "highlighted", "label_offset"};
constexpr jr::RecordShape kTickShape{"ReluctorWheelMarker", kTickFields};

}  // namespace

std::string_view orientation_name(Orientation o) { return kOrientationNames[static_cast<size_t>(o)]; }

util::Result<Orientation> orientation_from_json(const util::json::Value& v) {
    auto index = jr::read_unit_variant(v, kOrientationNames);
    if (!index) {
        return std::unexpected(std::move(index).error());
    }
    return static_cast<Orientation>(*index);
}

void Marker::to_json(std::string& out) const {
    out += "{\"coordinate\":";
    jr::write_int(out, coordinate);
    out += ",\"orientation\":\"";
    out += orientation_name(orientation);
    out += "\",\"dashed\":";
    jr::write_bool(out, dashed);
    out += ",\"degrees\":";
    jr::write_int(out, degrees);
    out += ",\"label_offset\":";
    jr::write_int(out, label_offset);
    out += ",\"highlighted\":";
    jr::write_bool(out, highlighted);
    out += '}';
}

nlohmann::json Marker::to_value() const {
    nlohmann::json o = nlohmann::json::object();
    o["coordinate"] = jr::value_signed(coordinate);
    o["orientation"] = std::string(orientation_name(orientation));
    o["dashed"] = dashed;
    o["degrees"] = jr::value_signed(degrees);
    o["label_offset"] = jr::value_signed(label_offset);
    o["highlighted"] = highlighted;
    return o;
}

util::Result<Marker> Marker::from_json(const util::json::Value& v) {
    auto f = QRV_TRY(jr::RecordFields::open(v, kMarkerShape));
    Marker m;
    m.coordinate = QRV_TRY(f.required<int32_t>(0, jr::read_i32));
    m.orientation = QRV_TRY(f.required<Orientation>(1, orientation_from_json));
    m.dashed = QRV_TRY(f.required<bool>(2, jr::read_bool));
    m.degrees = QRV_TRY(f.required<int32_t>(3, jr::read_i32));
    m.label_offset = QRV_TRY(f.required<int32_t>(4, jr::read_i32));
    m.highlighted = QRV_TRY(f.required<bool>(5, jr::read_bool));
    return m;
}

void ReluctorWheelMarker::to_json(std::string& out) const {
    out += "{\"x\":";
    jr::write_int(out, x);
    out += ",\"highlighted\":";
    jr::write_bool(out, highlighted);
    out += ",\"label_offset\":";
    jr::write_int(out, label_offset);
    out += '}';
}

nlohmann::json ReluctorWheelMarker::to_value() const {
    nlohmann::json o = nlohmann::json::object();
    o["x"] = jr::value_signed(x);
    o["highlighted"] = highlighted;
    o["label_offset"] = jr::value_signed(label_offset);
    return o;
}

util::Result<ReluctorWheelMarker> ReluctorWheelMarker::from_json(const util::json::Value& v) {
    auto f = QRV_TRY(jr::RecordFields::open(v, kTickShape));
    ReluctorWheelMarker t;
    // The tick table puts highlighted before label_offset, the reverse of the marker table, so
    // indices can't be carried over from one reader to the other.
    t.x = QRV_TRY(f.required<int32_t>(0, jr::read_i32));
    t.highlighted = QRV_TRY(f.required<bool>(1, jr::read_bool));
    t.label_offset = QRV_TRY(f.required<int32_t>(2, jr::read_i32));
    return t;
}

}  // namespace elements
