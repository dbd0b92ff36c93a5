/*
 * Keeps the selectable firing orders in one constant table and hands them out as a flat list, as a
 * map grouped by cylinder count, or as a single matching configuration. Results own copies of the
 * strings, so callers may change them freely.
 */
#include "elements/firing_orders.hpp"

#include <array>

namespace elements::engine_template {

namespace {

struct PresetRow {
    uint32_t cylinders;
    std::string_view firing_order;
};

// Row order is the order callers see. The array size is explicit: a new row needs a larger size,
// and a size too large would add rows with count 0.
constexpr std::array<PresetRow, 13> kPresets{{
    {1, "1"},
    {2, "1, 2"},
    {3, "1, 2, 3"},
    {3, "1, 3, 2"},
    {4, "1, 3, 4, 2"},
    {4, "1, 4, 3, 2"},
    {5, "1, 2, 4, 5, 3"},
    {5, "1, 5, 2, 3, 4"},
    {6, "1, 2, 3, 4, 5, 6"},
    {6, "1, 5, 3, 6, 2, 4"},
    {6, "1, 6, 5, 2, 3, 4"},
    {8, "1, 5, 4, 2, 6, 3, 7, 8"},
    {8, "1, 5, 6, 3, 4, 2, 7, 8"},
}};

}  // namespace

std::vector<FiringOrderPreset> firing_order_presets() {
    std::vector<FiringOrderPreset> out;
    out.reserve(kPresets.size());
    for (const auto& row : kPresets) {
        out.push_back({std::string(row.firing_order), row.cylinders});
    }
    return out;
}

std::map<uint32_t, std::vector<std::string>> firing_order_preset_map() {
    std::map<uint32_t, std::vector<std::string>> out;
    for (const auto& row : kPresets) {
        // The first row of a count creates its list and later rows append, so key 3 ends up with
        // "1, 2, 3" and then "1, 3, 2".
        out[row.cylinders].emplace_back(row.firing_order);
    }
    return out;
}

std::optional<EngineConfiguration> find_firing_order_preset(uint32_t cylinders, std::string_view firing_order) {
    for (const auto& row : kPresets) {
        // Both parts must match: "1, 2" is found with count 2, but not with count 4.
        if (row.cylinders == cylinders && row.firing_order == firing_order) {
            return EngineConfiguration{row.cylinders, std::string(row.firing_order)};
        }
    }
    return std::nullopt;
}

}  // namespace elements::engine_template
