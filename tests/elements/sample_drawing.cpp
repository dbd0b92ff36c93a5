/*
 * Builds one fixed drawing by filling in default-constructed records, so a field that is not
 * assigned keeps its default. Lists tend to pair a fully set record with a nearly default one,
 * which lets both kinds pass through the same reader or writer. The drawing is returned by value
 * and has the same content on each call, so a caller may change its copy freely.
 */
#include "sample_drawing.hpp"

#include <limits>

namespace elements::testing {

DrawingState sample_drawing() {
    DrawingState d;
    d.vertical_marker_zero_degrees = Marker{200, Orientation::Vertical, false, 0, 0, true};
    d.vertical_marker_720_degrees = Marker{800, Orientation::Vertical, false, 0, -5, false};
    d.degree_offset_360 = -30;
    d.intermediate_vertical_markers = {Marker{410, Orientation::Vertical, false, 0, 12, false}};
    // The second marker sits at the smallest int32_t, which has no positive counterpart: negating
    // it or taking its absolute value would overflow.
    d.intermediate_horizontal_markers = {Marker{150, Orientation::Horizontal, true, 0, 0, false},
                                         Marker{std::numeric_limits<int32_t>::min(), Orientation::Horizontal, false,
                                                0, 0, false}};
    d.horizontal_marker_zero_oscilloscope = Marker{300, Orientation::Horizontal, false, 0, 0, false};
    d.horizontal_marker_atmospheric_pressure = Marker{100, Orientation::Horizontal, false, 0, 0, false};
    d.intermediate_vertical_marker_list = std::vector<Marker>{
        Marker{335, Orientation::Vertical, true, 180, 0, false}, Marker{470, Orientation::Vertical, true, 360, 0, false},
        Marker{635, Orientation::Vertical, true, 540, 0, false}};
    d.engine_config = EngineConfiguration{4, "1, 3, 4, 2"};
    d.transducer_cylinder = 3;

    Arrow a;
    a.x1 = -10;
    a.y1 = 20;
    a.x2 = 300;
    a.y2 = std::numeric_limits<int32_t>::max();
    a.color = util::Rgba8{255, 0, 0, 128};
    a.size = 65535;
    // Only x2 is set, so the other fields of this arrow show what the defaults look like.
    Arrow plain;
    plain.x2 = 5;
    d.arrows = {a, plain};

    TextSpan bold;
    bold.end = 3;
    bold.bold = true;
    bold.font_family = FontFamily::Handwriting;
    TextSpan rest;
    rest.end = 14;
    rest.italic = true;
    rest.underline = true;
    rest.strikethrough = true;
    rest.color = util::Rgba8{0, 0, 255, 255};
    // A size of 0 that is set is not the same as no size, so it must not be dropped as if the
    // field were absent. The bold span above leaves its size unset.
    rest.font_size = 0;
    TextBox box;
    box.text = "Ol\xC3\xA1 \"m\xC3\xBAndo\"\n\t\x01";
    box.x = 400;
    box.y = 300;
    box.font_size = 24;
    box.font_color = util::Rgba8{255, 255, 255, 255};
    box.line_width = -5;
    box.highlighted = true;
    box.font_family = FontFamily::NotoSerif;
    box.spans = {bold, rest};
    TextBox empty_box;
    empty_box.font_color = util::Rgba8{0, 0, 0, 0};
    d.text_boxes = {box, empty_box};

    Circle c;
    c.x = 50;
    c.y = 60;
    c.width = -40;
    c.height = 30;
    c.color = util::Rgba8{0, 255, 0, 255};
    c.stroke_width = 0.1f;
    Circle c2;
    // Very small and very large widths test how floats are written, since plain digits get long at
    // both ends and an exponent may be used.
    c2.stroke_width = 1e-7f;
    Circle c3;
    c3.stroke_width = 3.0e20f;
    d.circles = {c, c2, c3};

    PressureWaveformOverlays p;
    p.n_cylinders = 4;
    p.cylinders_sequence = {1, 3, 4, -2};
    p.pms = 4;
    p.x = 100;
    p.y = 200;
    p.w = 600;
    p.h = 160;
    p.color_power = util::Rgba8{255, 0, 0, 255};
    p.color_intake = util::Rgba8{0, 255, 0, 100};
    p.label_inside_drawing = false;
    d.pressure_waveform = p;

    d.reluctor_wheel_first_tooth = ReluctorWheelMarker{100, true, 0};
    d.reluctor_wheel_last_tooth = ReluctorWheelMarker{900, false, 7};
    d.intermediate_reluctor_wheel_markers = {ReluctorWheelMarker{450, false, -3}};
    d.reluctor_wheel_marker_y = 500;
    d.reluctor_wheel_marker_height = 40;
    d.reluctor_wheel_teeth_count = 60;
    // The largest 32-bit unsigned value does not fit in int32_t, so it would turn negative if it
    // passed through a signed field.
    d.reluctor_wheel_missing_teeth_count = 4294967295u;
    // 64.5 and 1234.5 are exact in binary while 0.1f and 1e-7f are not, so the array mixes both
    // kinds.
    d.authoring_canvas_rect = std::array<float, 4>{0.1f, 64.5f, 1234.5f, 1e-7f};
    return d;
}

}  // namespace elements::testing
