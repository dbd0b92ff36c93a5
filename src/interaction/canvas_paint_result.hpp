#pragma once
// Where the painter put the logos and the template's labels in the last painted frame, in
// drawing coordinates; the input handler reads it on the next frame (logo dragging and its
// snapping), and the offline notice keeps clear of the labels.

#include <optional>
#include <vector>

#include "interaction/geometry.hpp"

namespace interaction {

struct CanvasPaintResult {
    std::optional<RectF> company_logo;
    std::optional<RectF> user_name_stamp;
    std::optional<RectF> app_logo;
    std::vector<RectF> template_labels;

    bool operator==(const CanvasPaintResult&) const = default;
};

}  // namespace interaction
