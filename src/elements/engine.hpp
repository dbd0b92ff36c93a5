#pragma once
// The records that describe the engine under test: its cylinder count and firing order, and the
// per-cylinder stroke-cycle table laid over the captured pressure waveform.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/json.hpp"
#include "util/result.hpp"
#include "util/rgba8.hpp"

namespace elements {

struct EngineConfiguration {
    uint32_t cylinders = 0;
    std::string firing_order;  // e.g. "1, 3, 4, 2", as the preset table spells it

    void to_json(std::string& out) const;
    [[nodiscard]] nlohmann::json to_value() const;
    [[nodiscard]] static util::Result<EngineConfiguration> from_json(const util::json::Value& v);

    bool operator==(const EngineConfiguration&) const = default;
};

// An optional configuration as a JSON value: null when absent. Also used by the restart state
// for its `current_engine_config`.
void write_optional_json(std::string& out, const std::optional<EngineConfiguration>& c);
[[nodiscard]] nlohmann::json optional_to_value(const std::optional<EngineConfiguration>& c);

// Colours a stroke is drawn in while its colour is absent.
inline constexpr util::Rgba8 kDefaultPowerColor{255, 0, 0, 255};
inline constexpr util::Rgba8 kDefaultExhaustColor{165, 112, 42, 255};
inline constexpr util::Rgba8 kDefaultIntakeColor{0, 255, 0, 255};
inline constexpr util::Rgba8 kDefaultCompressionColor{255, 255, 0, 255};

struct PressureWaveformOverlays {
    uint32_t n_cylinders = 0;                // number of bands
    std::vector<int32_t> cylinders_sequence;  // the firing order, one cylinder per entry
    int32_t pms = 0;                          // sync cylinder: its power stroke begins at 0°
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;
    std::optional<util::Rgba8> color_power;
    std::optional<util::Rgba8> color_exhaust;
    std::optional<util::Rgba8> color_intake;
    std::optional<util::Rgba8> color_compression;
    bool label_inside_drawing = true;

    // Editor only, never in JSON: x, y, w, h when the current move or resize began.
    std::array<int32_t, 4> drag_start{};

    void to_json(std::string& out) const;
    [[nodiscard]] nlohmann::json to_value() const;
    [[nodiscard]] static util::Result<PressureWaveformOverlays> from_json(const util::json::Value& v);

    bool operator==(const PressureWaveformOverlays&) const = default;
};

}  // namespace elements
