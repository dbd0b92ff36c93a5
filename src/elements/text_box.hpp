#pragma once
// Rich text annotations: a TextBox holds UTF-8 text placed at a point and wrapped to a width,
// and TextSpans give ranges of that text their own style.
//
// Span model: span i covers the bytes of `text` from the end of span i-1 (0 for the first) to
// its own `end`. The editor keeps the ends strictly increasing, on character boundaries, the
// last one equal to the text's length; a box without spans is one plain span over the whole
// text. Span ends count bytes, while `cursor` and `selection_anchor` count characters.
// The readers do not check the span model; text_runs.hpp makes any spans safe to draw.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "elements/font_family.hpp"
#include "util/json.hpp"
#include "util/result.hpp"
#include "util/rgba8.hpp"

namespace elements {

struct TextSpan {
    uint32_t end = 0;  // exclusive byte offset into the box's text
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    std::optional<FontFamily> font_family;  // absent: the box's family
    std::optional<util::Rgba8> color;       // absent: the box's colour
    std::optional<uint16_t> font_size;      // absent: the box's size

    void to_json(std::string& out) const;
    [[nodiscard]] nlohmann::json to_value() const;
    [[nodiscard]] static util::Result<TextSpan> from_json(const util::json::Value& v);

    bool operator==(const TextSpan&) const = default;
};

struct TextBox {
    std::string text;  // UTF-8; a line feed starts a new line
    int32_t x = 0;     // top-left corner of the laid-out text
    int32_t y = 0;
    uint16_t font_size = 0;
    util::Rgba8 font_color;
    int32_t line_width = 0;  // wrap width; the box spans x to x + line_width
    bool highlighted = false;
    FontFamily font_family = FontFamily::LiberationSans;
    std::vector<TextSpan> spans;

    // Editor only, never in JSON; reading sets these values.
    std::optional<size_t> selection_anchor;  // character index where the selection began
    size_t cursor = 0;                       // caret, as a character index
    float layout_height = 0.0f;              // height as last laid out by the canvas
    std::array<int32_t, 3> drag_start{};     // x, y, line_width when the current drag began
    bool editing = false;

    void to_json(std::string& out) const;
    [[nodiscard]] nlohmann::json to_value() const;
    [[nodiscard]] static util::Result<TextBox> from_json(const util::json::Value& v);

    bool operator==(const TextBox&) const = default;
};

}  // namespace elements
