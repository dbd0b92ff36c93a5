#pragma once
// DrawingState: the one document of the canvas, everything drawn over the captured image. It
// holds the engine-timing template (end markers, 360° offset, added and per-cylinder markers,
// zero and atmospheric lines, reluctor-wheel ticks, engine configuration, pressure-waveform
// overlay) and the free annotations (arrows, text boxes, circles).
//
// It leaves the process in two JSON forms: compact text (the restart state's `drawing_state`)
// and a value tree (a capture's `annotations`). Both readers accept exactly the same documents
// and fail the whole document on any error. The document enforces no invariant of its own.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "elements/arrow_circle.hpp"
#include "elements/engine.hpp"
#include "elements/markers.hpp"
#include "elements/text_box.hpp"
#include "util/json.hpp"
#include "util/result.hpp"

namespace elements {

struct DrawingState {
    // Serialised fields, in declaration order (the key order of the text form and the element
    // order of the array form). Positions are GUI points of the canvas the drawing was authored
    // in, x rightward and y downward.
    std::optional<Marker> vertical_marker_zero_degrees;  // 0°, start of the 720° cycle
    std::optional<Marker> vertical_marker_720_degrees;   // 720°, its end
    // Shift of the 360° position from the truncated midpoint of the two end markers.
    int32_t degree_offset_360 = 0;
    std::vector<Marker> intermediate_vertical_markers;    // added by the user
    std::vector<Marker> intermediate_horizontal_markers;  // added by the user
    std::optional<Marker> horizontal_marker_zero_oscilloscope;
    std::optional<Marker> horizontal_marker_atmospheric_pressure;
    // Per-cylinder markers every 720/n degrees; absent until first placed.
    std::optional<std::vector<Marker>> intermediate_vertical_marker_list;
    std::optional<EngineConfiguration> engine_config;
    uint32_t transducer_cylinder = 0;  // counted from 1; 0 only in the empty drawing
    std::vector<Arrow> arrows;
    std::vector<TextBox> text_boxes;
    std::vector<Circle> circles;
    std::optional<PressureWaveformOverlays> pressure_waveform;
    std::optional<ReluctorWheelMarker> reluctor_wheel_first_tooth;
    std::optional<ReluctorWheelMarker> reluctor_wheel_last_tooth;
    std::vector<ReluctorWheelMarker> intermediate_reluctor_wheel_markers;
    int32_t reluctor_wheel_marker_y = 0;       // baseline of the tick lines
    int32_t reluctor_wheel_marker_height = 0;  // the ticks rise this far above it
    std::optional<uint32_t> reluctor_wheel_teeth_count;
    std::optional<uint32_t> reluctor_wheel_missing_teeth_count;
    // x, y, width, height of the canvas rectangle the drawing was authored in.
    std::optional<std::array<float, 4>> authoring_canvas_rect;

    // Not serialised: a copy of the added vertical marker being dragged while the engine
    // animation follows it. Both readers leave it absent.
    std::optional<Marker> animation_marker;
    // Not serialised: a callout shown beside the pointer while the remove tool is active, and
    // where it is (the pointer's drawing point, moved by the input handler). Both readers leave
    // the text absent and the position 0.
    std::optional<std::string> removal_hint;
    std::array<int32_t, 2> removal_hint_pos{};

    // The drawing of a cleared canvas: nothing present, every list empty, every number 0.
    [[nodiscard]] static DrawingState empty();
    // A deep copy of every field, the unserialised ones included.
    [[nodiscard]] DrawingState clone() const;

    // Turns every `highlighted` flag off: markers, reluctor-wheel ticks and text boxes.
    void clear_highlights();
    // Whether any of those flags is on.
    [[nodiscard]] bool has_highlights() const;
    // A copy with every highlight off. A highlight only shows which record is under the pointer
    // or in hand, so it is no part of what is stored or compared: a saved capture keeps the field
    // as false, and hovering a marker does not change the content hash.
    [[nodiscard]] DrawingState without_highlights() const;

    // Appends the text form: one compact JSON object, keys in declaration order.
    void to_json(std::string& out) const;
    // The value form: an object whose keys sort in byte order. It cannot fail.
    [[nodiscard]] nlohmann::json to_value() const;
    // Reads one drawing from a value of the strict parser (the restart state's reader hands
    // over the value of `drawing_state`).
    [[nodiscard]] static util::Result<DrawingState> from_json(const util::json::Value& v);
    // Parses and reads a whole text document.
    [[nodiscard]] static util::Result<DrawingState> from_json_text(std::string_view text);
    // Reads one drawing from a value tree, e.g. a capture's annotations.
    [[nodiscard]] static util::Result<DrawingState> from_value(const nlohmann::json& v);

    // SipHash-1-3 with zero keys over the text form of `without_highlights()`: equal drawings
    // hash equally in any run; highlights and `animation_marker` do not count and element order
    // does. Never stored or sent.
    [[nodiscard]] uint64_t content_hash() const;

    // Vertical-marker geometry (vertical_markers.hpp).
    // Replaces `intermediate_vertical_marker_list` by the markers of an n-cylinder engine.
    void place_cylinder_markers(uint32_t cylinders);
    // Recomputes the coordinate of every per-cylinder marker from its angle.
    void reposition_vertical_markers();
    // The crank angle (0 to 719) of `animation_marker`'s position, when it and both end
    // markers are present and the half cycle it lies in has a width.
    [[nodiscard]] std::optional<int32_t> animation_crank_angle() const;

    bool operator==(const DrawingState&) const = default;
};

}  // namespace elements
