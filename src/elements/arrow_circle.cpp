/*
 * Converts arrows and circles to JSON text and to a value tree, and reads them back from parsed
 * JSON. The two writers of a type give the same six keys, with null for an absent optional, and
 * from_json fetches each field by its index in that type's name table. drag_start takes no part,
 * so a record read back has it zeroed and, since operator== compares it, can differ from the one
 * written.
 */
#include "elements/arrow_circle.hpp"

#include <cmath>
#include <string_view>

#include "elements/json_rules.hpp"

namespace elements {

namespace jr = json_rules;

namespace {

// The place of a name here is the index that Arrow::from_json asks for: 0 is x1, 4 is color, 5 is
// size. Reordering the names without the indexes would read one field into another.
constexpr std::array<std::string_view, 6> kArrowFields{"x1", "y1", "x2", "y2", "color", "size"};
constexpr jr::RecordShape kArrowShape{"Arrow", kArrowFields};

// Indexes 0 to 3 are the box, 4 the color and 5 the stroke width, as Circle::from_json counts
// them.
constexpr std::array<std::string_view, 6> kCircleFields{"x", "y", "width", "height", "color", "stroke_width"};
constexpr jr::RecordShape kCircleShape{"Circle", kCircleFields};

using OptColor = std::optional<util::Rgba8>;

}  // namespace

void Arrow::to_json(std::string& out) const {
    out += "{\"x1\":";
    jr::write_int(out, x1);
    out += ",\"y1\":";
    jr::write_int(out, y1);
    out += ",\"x2\":";
    jr::write_int(out, x2);
    out += ",\"y2\":";
    jr::write_int(out, y2);
    out += ",\"color\":";
    jr::write_optional_rgba8(out, color);
    out += ",\"size\":";
    jr::write_optional(out, size, jr::write_uint);
    out += '}';
}

nlohmann::json Arrow::to_value() const {
    nlohmann::json o = nlohmann::json::object();
    o["x1"] = jr::value_signed(x1);
    o["y1"] = jr::value_signed(y1);
    o["x2"] = jr::value_signed(x2);
    o["y2"] = jr::value_signed(y2);
    o["color"] = jr::value_optional_rgba8(color);
    // An absent size becomes an explicit null, so the object has all six keys every time.
    o["size"] = size ? jr::value_unsigned(*size) : nlohmann::json(nullptr);
    return o;
}

// The first field that cannot be read ends the call with its error, so a half-filled Arrow is
// never returned.
util::Result<Arrow> Arrow::from_json(const util::json::Value& v) {
    auto f = QRV_TRY(jr::RecordFields::open(v, kArrowShape));
    Arrow a;
    a.x1 = QRV_TRY(f.required<int32_t>(0, jr::read_i32));
    a.y1 = QRV_TRY(f.required<int32_t>(1, jr::read_i32));
    a.x2 = QRV_TRY(f.required<int32_t>(2, jr::read_i32));
    a.y2 = QRV_TRY(f.required<int32_t>(3, jr::read_i32));
    // The two optional fields are absent also when an array ends before them (4 to 6 elements).
    a.color = QRV_TRY(f.defaulted<OptColor>(4, std::nullopt, jr::read_optional_rgba8));
    a.size = QRV_TRY(f.defaulted<std::optional<uint16_t>>(5, std::nullopt, jr::nullable<uint16_t>(jr::read_u16)));
    return a;
}

void Circle::to_json(std::string& out) const {
    out += "{\"x\":";
    jr::write_int(out, x);
    out += ",\"y\":";
    jr::write_int(out, y);
    out += ",\"width\":";
    jr::write_int(out, width);
    out += ",\"height\":";
    jr::write_int(out, height);
    out += ",\"color\":";
    jr::write_optional_rgba8(out, color);
    out += ",\"stroke_width\":";  // non-finite: null
    jr::write_optional(out, stroke_width, [](std::string& o, float w) { util::json::write_f32(o, w); });
    out += '}';
}

nlohmann::json Circle::to_value() const {
    nlohmann::json o = nlohmann::json::object();
    o["x"] = jr::value_signed(x);
    o["y"] = jr::value_signed(y);
    o["width"] = jr::value_signed(width);
    o["height"] = jr::value_signed(height);
    o["color"] = jr::value_optional_rgba8(color);
    o["stroke_width"] = stroke_width ? jr::value_f32(*stroke_width) : nlohmann::json(nullptr);
    return o;
}

util::Result<Circle> Circle::from_json(const util::json::Value& v) {
    auto f = QRV_TRY(jr::RecordFields::open(v, kCircleShape));
    Circle c;
    c.x = QRV_TRY(f.required<int32_t>(0, jr::read_i32));
    c.y = QRV_TRY(f.required<int32_t>(1, jr::read_i32));
    // The extents go through the signed reader, since a box drawn leftwards or upwards has
    // negative ones.
    c.width = QRV_TRY(f.required<int32_t>(2, jr::read_i32));
    c.height = QRV_TRY(f.required<int32_t>(3, jr::read_i32));
    c.color = QRV_TRY(f.defaulted<OptColor>(4, std::nullopt, jr::read_optional_rgba8));
    c.stroke_width =
        QRV_TRY(f.defaulted<std::optional<float>>(5, std::nullopt, jr::nullable<float>(jr::read_f32)));
    return c;
}

}  // namespace elements
