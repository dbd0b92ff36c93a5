#pragma once
// Two of the free annotations drawn over the captured image: an arrow from a tail point to a tip
// with a filled triangular head, and the outline of an ellipse inscribed in a box.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "util/json.hpp"
#include "util/result.hpp"
#include "util/rgba8.hpp"

namespace elements {

struct Arrow {
    int32_t x1 = 0;  // tail
    int32_t y1 = 0;
    int32_t x2 = 0;  // tip: the head is at this end
    int32_t y2 = 0;
    std::optional<util::Rgba8> color;  // absent: opaque yellow
    std::optional<uint16_t> size;      // head length and base width; absent: 14

    // Editor only, never in JSON: x1, y1, x2, y2 when the current drag began.
    std::array<int32_t, 4> drag_start{};

    void to_json(std::string& out) const;
    [[nodiscard]] nlohmann::json to_value() const;
    [[nodiscard]] static util::Result<Arrow> from_json(const util::json::Value& v);

    bool operator==(const Arrow&) const = default;
};

struct Circle {
    int32_t x = 0;  // the corner where the box was started
    int32_t y = 0;
    int32_t width = 0;   // signed extent: negative when the box lies left of x
    int32_t height = 0;  // negative when the box lies above y
    std::optional<util::Rgba8> color;  // absent: opaque green
    std::optional<float> stroke_width;  // absent: 2.0

    // Editor only, never in JSON: x, y, width, height when the current drag began.
    std::array<int32_t, 4> drag_start{};

    void to_json(std::string& out) const;
    [[nodiscard]] nlohmann::json to_value() const;
    [[nodiscard]] static util::Result<Circle> from_json(const util::json::Value& v);

    bool operator==(const Circle&) const = default;
};

}  // namespace elements
