#pragma once
// The open lists of the cylinders dialog's first two combo boxes, as data the dialog draws:
// the cylinder counts (1 to 6 and 8; there is no 7) and the sync cylinders (1 to the count).
// An entry is selected when its value equals the dialog's current value; picking an entry
// that is not selected stores its value and reports a change, picking the selected one does
// nothing.

#include <cstdint>
#include <string>
#include <vector>

namespace elements {

struct CylinderChoice {
    uint32_t value = 0;
    std::string label;  // the value in decimal
    bool selected = false;

    bool operator==(const CylinderChoice&) const = default;
};

// The seven counts, top to bottom; none is selected for a count the list does not offer.
[[nodiscard]] std::vector<CylinderChoice> cylinder_count_list(uint32_t current_count);
// 1 to `count` ascending (empty for 0); none is selected when `sync` lies outside.
[[nodiscard]] std::vector<CylinderChoice> sync_cylinder_list(uint32_t count, int32_t sync);

// A click on an entry: stores `picked` and returns true when it differs from the value.
[[nodiscard]] bool pick_cylinder_count(uint32_t& count, uint32_t picked);
[[nodiscard]] bool pick_sync_cylinder(int32_t& sync, uint32_t picked);

}  // namespace elements
