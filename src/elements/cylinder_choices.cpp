/*
 * Builds the entries of the two cylinder lists and applies a click on one. An entry is marked
 * selected by the same equality that makes its pick do nothing, so a click on a selected entry
 * leaves the value alone and returns false.
 */
#include "elements/cylinder_choices.hpp"

#include <array>
#include <limits>

namespace elements {

namespace {

constexpr std::array<uint32_t, 7> kCounts{1, 2, 3, 4, 5, 6, 8};

// The sign is checked first: cast to unsigned, a sync of -1 would become 4294967295 and could
// equal an entry's value.
bool same_number(int32_t sync, uint32_t value) { return sync >= 0 && static_cast<uint32_t>(sync) == value; }

}  // namespace

std::vector<CylinderChoice> cylinder_count_list(uint32_t current_count) {
    std::vector<CylinderChoice> out;
    out.reserve(kCounts.size());
    for (uint32_t c : kCounts) {
        out.push_back({c, std::to_string(c), c == current_count});
    }
    return out;
}

std::vector<CylinderChoice> sync_cylinder_list(uint32_t count, int32_t sync) {
    std::vector<CylinderChoice> out;
    // Only the first reservation is capped at 64; a larger count still gets all its entries.
    out.reserve(count < 64 ? count : 64);
    for (uint32_t n = 1; n != 0 && n <= count; ++n) {  // n != 0: stops should `count` be the maximum
        out.push_back({n, std::to_string(n), same_number(sync, n)});
    }
    return out;
}

bool pick_cylinder_count(uint32_t& count, uint32_t picked) {
    if (picked == count) {
        return false;
    }
    count = picked;
    return true;
}

bool pick_sync_cylinder(int32_t& sync, uint32_t picked) {
    if (same_number(sync, picked)) {
        return false;
    }
    // Entries run from 1 to the count, which the dialog keeps within the signed range.
    sync = picked > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())
               ? std::numeric_limits<int32_t>::max()
               : static_cast<int32_t>(picked);
    return true;
}

}  // namespace elements
