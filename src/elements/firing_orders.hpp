#pragma once
// The firing orders the user can choose from, each tied to a cylinder count. The text is what
// an EngineConfiguration's `firing_order` holds: cylinder numbers joined by ", ", starting at 1.
// There are presets for 1 to 6 and 8 cylinders, none for 7 or more than 8.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "elements/engine.hpp"

namespace elements::engine_template {

struct FiringOrderPreset {
    std::string firing_order;
    uint32_t cylinders = 0;

    bool operator==(const FiringOrderPreset&) const = default;
};

// The thirteen presets in table order.
[[nodiscard]] std::vector<FiringOrderPreset> firing_order_presets();

// Cylinder count -> its firing-order texts in table order; only counts with presets are keys.
[[nodiscard]] std::map<uint32_t, std::vector<std::string>> firing_order_preset_map();

// The first preset whose count and text (byte for byte, nothing trimmed) match.
[[nodiscard]] std::optional<EngineConfiguration> find_firing_order_preset(uint32_t cylinders,
                                                                          std::string_view firing_order);

}  // namespace elements::engine_template
