#pragma once
// The records of the engine-timing template's lines: a Marker is one straight line across the
// canvas (vertical at a crank angle, horizontal at a level of the trace); a ReluctorWheelMarker
// is a short tick marking one tooth of the reluctor-wheel signal.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "util/json.hpp"
#include "util/result.hpp"

namespace elements {

enum class Orientation : uint8_t { Vertical, Horizontal };

[[nodiscard]] std::string_view orientation_name(Orientation o);
// "Vertical" / "Horizontal", or {"Vertical": null}; any other name fails.
[[nodiscard]] util::Result<Orientation> orientation_from_json(const util::json::Value& v);

struct Marker {
    int32_t coordinate = 0;  // x of a vertical line, y of a horizontal one
    Orientation orientation = Orientation::Vertical;
    bool dashed = false;
    int32_t degrees = 0;       // crank angle of a per-cylinder marker; 0 elsewhere
    int32_t label_offset = 0;  // shift of the label along the line
    bool highlighted = false;  // picked on the canvas; drawn thicker

    void to_json(std::string& out) const;
    [[nodiscard]] nlohmann::json to_value() const;
    [[nodiscard]] static util::Result<Marker> from_json(const util::json::Value& v);

    bool operator==(const Marker&) const = default;
};

struct ReluctorWheelMarker {
    int32_t x = 0;
    bool highlighted = false;
    int32_t label_offset = 0;  // downward shift of the tooth number

    void to_json(std::string& out) const;
    [[nodiscard]] nlohmann::json to_value() const;
    [[nodiscard]] static util::Result<ReluctorWheelMarker> from_json(const util::json::Value& v);

    bool operator==(const ReluctorWheelMarker&) const = default;
};

}  // namespace elements
