#pragma once
// Where the painter put the logos in the last painted frame, in drawing coordinates; the input
// handler reads it on the next frame (logo dragging and its snapping).

#include <optional>

#include "interaction/geometry.hpp"

namespace interaction {

struct CanvasPaintResult {
    std::optional<RectF> company_logo;
    std::optional<RectF> user_name_stamp;
    std::optional<RectF> app_logo;

    bool operator==(const CanvasPaintResult&) const = default;
};

}  // namespace interaction
