/*
 * Turns a whole drawing into JSON text or a value tree, reads it back, copies it, and finds or
 * clears its highlights. Both writers cover the same 22 keys and share one test for leaving out
 * the rectangle. All reading ends in from_json: from_json_text parses its text first, from_value
 * converts its tree first, and both bound the nesting by the same depth. Fields are read by index
 * into the name table, so the table, the indexes and the two writers must change together. The
 * highlight methods share one walk over the flags.
 */
#include "elements/drawing.hpp"

#include <cmath>

#include "elements/json_rules.hpp"
#include "elements/value_tree.hpp"

namespace elements {

namespace jr = json_rules;

namespace {

// from_json addresses a field by its place in this list, from 0 for vertical_marker_zero_degrees
// to 21 for authoring_canvas_rect. A name inserted in the middle shifts each index after it, and
// the size in the type has to be raised with it.
constexpr std::array<std::string_view, 22> kDrawingFields{
    "vertical_marker_zero_degrees",
    "vertical_marker_720_degrees",
    "degree_offset_360",
    "intermediate_vertical_markers",
    "intermediate_horizontal_markers",
    "horizontal_marker_zero_oscilloscope",
    "horizontal_marker_atmospheric_pressure",
    "intermediate_vertical_marker_list",
    "engine_config",
    "transducer_cylinder",
    "arrows",
    "text_boxes",
    "circles",
    "pressure_waveform",
    "reluctor_wheel_first_tooth",
    "reluctor_wheel_last_tooth",
    "intermediate_reluctor_wheel_markers",
    "reluctor_wheel_marker_y",
    "reluctor_wheel_marker_height",
    "reluctor_wheel_teeth_count",
    "reluctor_wheel_missing_teeth_count",
    "authoring_canvas_rect",
};
constexpr jr::RecordShape kDrawingShape{"DrawingState", kDrawingFields};

using Rect = std::array<float, 4>;

// The rectangle is the one key left out when absent. A rectangle with a non-finite component
// is left out too: written as null it could never be read back, and the whole drawing with it.
bool writes_rect(const std::optional<Rect>& rect) {
    if (!rect) {
        return false;
    }
    // One bad component drops all four: [0, 0, 640, NaN] is left out just like an absent
    // rectangle, and reads back as absent.
    for (float c : *rect) {
        if (!std::isfinite(c)) {
            return false;
        }
    }
    return true;
}

// Takes an array of exactly four components, each read by read_f32. Three elements give "invalid
// length 3, expected an array of length 4"; a bad third component is reported behind the prefix
// "[2]: ", so the message tells which one failed.
util::Result<Rect> read_rect(const util::json::Value& v) {
    constexpr std::string_view kExpected = "an array of length 4";
    if (v.kind != util::json::Kind::Array) {
        return std::unexpected(jr::invalid_type(v, kExpected));
    }
    if (v.items.size() != 4) {
        return util::fail("invalid length {}, expected {}", v.items.size(), kExpected);
    }
    Rect rect{};
    for (size_t i = 0; i < 4; ++i) {
        auto c = jr::read_f32(v.items[i]);
        if (!c) {
            return util::fail("[{}]: {}", i, c.error());
        }
        rect[i] = *c;
    }
    return rect;
}

}  // namespace

DrawingState DrawingState::empty() { return DrawingState{}; }

// The copy constructor does the work, so a clone is only as independent as the members' own
// copying makes it.
DrawingState DrawingState::clone() const { return *this; }

namespace {

// Calls `f` with the `highlighted` flag of every marker, reluctor-wheel tick and text box.
template <class Drawing, class F>
void each_highlight(Drawing& d, F f) {
    // This walk is the one list of places that hold a highlight. A marker field added to
    // DrawingState but not here would be passed over by clear_highlights, has_highlights and
    // without_highlights alike.
    for (auto& b : d.text_boxes) f(b.highlighted);
    // Pointers to the fields, because a list of the optionals themselves would hold copies and
    // clearing would change only those.
    for (auto* m : {&d.vertical_marker_zero_degrees, &d.vertical_marker_720_degrees,
                    &d.horizontal_marker_zero_oscilloscope, &d.horizontal_marker_atmospheric_pressure}) {
        if (*m) f((*m)->highlighted);
    }
    for (auto& m : d.intermediate_vertical_markers) f(m.highlighted);
    for (auto& m : d.intermediate_horizontal_markers) f(m.highlighted);
    if (d.intermediate_vertical_marker_list) {
        for (auto& m : *d.intermediate_vertical_marker_list) f(m.highlighted);
    }
    // A loop of its own, because an initializer list needs one element type and these two are
    // ReluctorWheelMarker, not Marker.
    for (auto* t : {&d.reluctor_wheel_first_tooth, &d.reluctor_wheel_last_tooth}) {
        if (*t) f((*t)->highlighted);
    }
    for (auto& m : d.intermediate_reluctor_wheel_markers) f(m.highlighted);
}

}  // namespace

void DrawingState::clear_highlights() {
    each_highlight(*this, [](bool& h) { h = false; });
}

bool DrawingState::has_highlights() const {
    bool any = false;
    // The drawing is const here, so the flag must be taken as a const reference. The walk has no
    // early exit: it visits each flag and combines them. `any` is captured by reference because
    // the walk takes its function by value.
    each_highlight(*this, [&any](const bool& h) { any = any || h; });
    return any;
}

DrawingState DrawingState::without_highlights() const {
    // Clears a copy, which leaves this drawing's own flags as they are.
    DrawingState out = *this;
    out.clear_highlights();
    return out;
}

void DrawingState::to_json(std::string& out) const {
    // The commas are part of the key literals: the first key opens the object without one, and
    // each later key brings its own. A field added here needs its comma in the literal and the
    // same name as in kDrawingFields and to_value.
    out += "{\"vertical_marker_zero_degrees\":";
    jr::write_optional(out, vertical_marker_zero_degrees, jr::write_record);
    out += ",\"vertical_marker_720_degrees\":";
    jr::write_optional(out, vertical_marker_720_degrees, jr::write_record);
    out += ",\"degree_offset_360\":";
    jr::write_int(out, degree_offset_360);
    out += ",\"intermediate_vertical_markers\":";
    jr::write_records(out, intermediate_vertical_markers);
    out += ",\"intermediate_horizontal_markers\":";
    jr::write_records(out, intermediate_horizontal_markers);
    out += ",\"horizontal_marker_zero_oscilloscope\":";
    jr::write_optional(out, horizontal_marker_zero_oscilloscope, jr::write_record);
    out += ",\"horizontal_marker_atmospheric_pressure\":";
    jr::write_optional(out, horizontal_marker_atmospheric_pressure, jr::write_record);
    out += ",\"intermediate_vertical_marker_list\":";
    jr::write_optional(out, intermediate_vertical_marker_list, jr::write_records<Marker>);
    out += ",\"engine_config\":";
    write_optional_json(out, engine_config);
    out += ",\"transducer_cylinder\":";
    jr::write_uint(out, transducer_cylinder);
    out += ",\"arrows\":";
    jr::write_records(out, arrows);
    out += ",\"text_boxes\":";
    jr::write_records(out, text_boxes);
    out += ",\"circles\":";
    jr::write_records(out, circles);
    out += ",\"pressure_waveform\":";
    jr::write_optional(out, pressure_waveform, jr::write_record);
    out += ",\"reluctor_wheel_first_tooth\":";
    jr::write_optional(out, reluctor_wheel_first_tooth, jr::write_record);
    out += ",\"reluctor_wheel_last_tooth\":";
    jr::write_optional(out, reluctor_wheel_last_tooth, jr::write_record);
    out += ",\"intermediate_reluctor_wheel_markers\":";
    jr::write_records(out, intermediate_reluctor_wheel_markers);
    out += ",\"reluctor_wheel_marker_y\":";
    jr::write_int(out, reluctor_wheel_marker_y);
    out += ",\"reluctor_wheel_marker_height\":";
    jr::write_int(out, reluctor_wheel_marker_height);
    out += ",\"reluctor_wheel_teeth_count\":";
    jr::write_optional(out, reluctor_wheel_teeth_count, jr::write_uint);
    out += ",\"reluctor_wheel_missing_teeth_count\":";
    jr::write_optional(out, reluctor_wheel_missing_teeth_count, jr::write_uint);
    // The one conditional key has its comma inside the condition, so without a rectangle the
    // object simply closes after the missing-teeth count.
    if (writes_rect(authoring_canvas_rect)) {
        out += ",\"authoring_canvas_rect\":";
        jr::write_list(out, *authoring_canvas_rect, [](std::string& o, float c) { util::json::write_f32(o, c); });
    }
    out += '}';
}

nlohmann::json DrawingState::to_value() const {
    // The default nlohmann object sorts its keys by name, so the order of these assignments does
    // not show, unlike the order of writing in to_json.
    nlohmann::json o = nlohmann::json::object();
    o["vertical_marker_zero_degrees"] = jr::optional_record_value(vertical_marker_zero_degrees);
    o["vertical_marker_720_degrees"] = jr::optional_record_value(vertical_marker_720_degrees);
    o["degree_offset_360"] = jr::value_signed(degree_offset_360);
    o["intermediate_vertical_markers"] = jr::records_value(intermediate_vertical_markers);
    o["intermediate_horizontal_markers"] = jr::records_value(intermediate_horizontal_markers);
    o["horizontal_marker_zero_oscilloscope"] = jr::optional_record_value(horizontal_marker_zero_oscilloscope);
    o["horizontal_marker_atmospheric_pressure"] = jr::optional_record_value(horizontal_marker_atmospheric_pressure);
    // Absent and empty stay distinct: no list gives null, while a list without markers still goes
    // through records_value.
    o["intermediate_vertical_marker_list"] = intermediate_vertical_marker_list
                                                 ? jr::records_value(*intermediate_vertical_marker_list)
                                                 : nlohmann::json(nullptr);
    o["engine_config"] = optional_to_value(engine_config);
    o["transducer_cylinder"] = jr::value_unsigned(transducer_cylinder);
    o["arrows"] = jr::records_value(arrows);
    o["text_boxes"] = jr::records_value(text_boxes);
    o["circles"] = jr::records_value(circles);
    o["pressure_waveform"] = jr::optional_record_value(pressure_waveform);
    o["reluctor_wheel_first_tooth"] = jr::optional_record_value(reluctor_wheel_first_tooth);
    o["reluctor_wheel_last_tooth"] = jr::optional_record_value(reluctor_wheel_last_tooth);
    o["intermediate_reluctor_wheel_markers"] = jr::records_value(intermediate_reluctor_wheel_markers);
    o["reluctor_wheel_marker_y"] = jr::value_signed(reluctor_wheel_marker_y);
    o["reluctor_wheel_marker_height"] = jr::value_signed(reluctor_wheel_marker_height);
    o["reluctor_wheel_teeth_count"] =
        reluctor_wheel_teeth_count ? jr::value_unsigned(*reluctor_wheel_teeth_count) : nlohmann::json(nullptr);
    o["reluctor_wheel_missing_teeth_count"] = reluctor_wheel_missing_teeth_count
                                                  ? jr::value_unsigned(*reluctor_wheel_missing_teeth_count)
                                                  : nlohmann::json(nullptr);
    if (writes_rect(authoring_canvas_rect)) {
        o["authoring_canvas_rect"] = jr::list_value(*authoring_canvas_rect, jr::value_f32);
    }
    return o;
}

util::Result<DrawingState> DrawingState::from_json(const util::json::Value& v) {
    auto f = QRV_TRY(jr::RecordFields::open(v, kDrawingShape));
    DrawingState d;
    // The indexes below follow kDrawingFields. The first field that fails returns its error at
    // once, so `d` is handed out only when each field has been read.
    d.vertical_marker_zero_degrees = QRV_TRY(f.optional<Marker>(0, Marker::from_json));
    d.vertical_marker_720_degrees = QRV_TRY(f.optional<Marker>(1, Marker::from_json));
    d.degree_offset_360 = QRV_TRY(f.required<int32_t>(2, jr::read_i32));
    d.intermediate_vertical_markers = QRV_TRY(f.required<std::vector<Marker>>(3, jr::read_records<Marker>));
    d.intermediate_horizontal_markers = QRV_TRY(f.required<std::vector<Marker>>(4, jr::read_records<Marker>));
    d.horizontal_marker_zero_oscilloscope = QRV_TRY(f.optional<Marker>(5, Marker::from_json));
    d.horizontal_marker_atmospheric_pressure = QRV_TRY(f.optional<Marker>(6, Marker::from_json));
    d.intermediate_vertical_marker_list = QRV_TRY(f.optional<std::vector<Marker>>(7, jr::read_records<Marker>));
    // engine_config and transducer_cylinder have declared defaults, also in the array form.
    d.engine_config = QRV_TRY(f.defaulted<std::optional<EngineConfiguration>>(
        8, std::nullopt, jr::nullable<EngineConfiguration>(EngineConfiguration::from_json)));
    // Input without this field gets cylinder 1, not 0.
    d.transducer_cylinder = QRV_TRY(f.defaulted<uint32_t>(9, 1, jr::read_u32));
    d.arrows = QRV_TRY(f.required<std::vector<Arrow>>(10, jr::read_records<Arrow>));
    d.text_boxes = QRV_TRY(f.required<std::vector<TextBox>>(11, jr::read_records<TextBox>));
    d.circles = QRV_TRY(f.required<std::vector<Circle>>(12, jr::read_records<Circle>));
    d.pressure_waveform = QRV_TRY(f.optional<PressureWaveformOverlays>(13, PressureWaveformOverlays::from_json));
    d.reluctor_wheel_first_tooth = QRV_TRY(f.optional<ReluctorWheelMarker>(14, ReluctorWheelMarker::from_json));
    d.reluctor_wheel_last_tooth = QRV_TRY(f.optional<ReluctorWheelMarker>(15, ReluctorWheelMarker::from_json));
    d.intermediate_reluctor_wheel_markers =
        QRV_TRY(f.required<std::vector<ReluctorWheelMarker>>(16, jr::read_records<ReluctorWheelMarker>));
    d.reluctor_wheel_marker_y = QRV_TRY(f.required<int32_t>(17, jr::read_i32));
    d.reluctor_wheel_marker_height = QRV_TRY(f.required<int32_t>(18, jr::read_i32));
    d.reluctor_wheel_teeth_count = QRV_TRY(f.optional<uint32_t>(19, jr::read_u32));
    d.reluctor_wheel_missing_teeth_count = QRV_TRY(f.optional<uint32_t>(20, jr::read_u32));
    // Both writers leave the key out for an absent or non-finite rectangle, so a missing key must
    // read as no rectangle and not as an error.
    d.authoring_canvas_rect =
        QRV_TRY(f.defaulted<std::optional<Rect>>(21, std::nullopt, jr::nullable<Rect>(read_rect)));
    return d;
}

util::Result<DrawingState> DrawingState::from_json_text(std::string_view text) {
    // The depth limit applies while parsing, before any field is looked at.
    auto v = QRV_TRY(util::json::parse_strict(text, kMaxJsonDepth));
    return from_json(v);
}

util::Result<DrawingState> DrawingState::from_value(const nlohmann::json& v) {
    // The tree becomes the same value type that parse_strict yields, so both entry points share
    // from_json and its rules.
    auto strict = QRV_TRY(strict_from_value(v, kMaxJsonDepth));
    auto d = from_json(strict);
    // The error is handled by hand here because it changes on its way out: positions in a text
    // mean nothing to a caller who passed a value tree.
    if (!d) {
        return std::unexpected(without_text_positions(std::move(d).error()));
    }
    return d;
}

}  // namespace elements
