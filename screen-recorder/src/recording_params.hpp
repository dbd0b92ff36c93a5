#pragma once
// One screen-recording request as it travels inside the restart state, from the GUI that asks
// for it to the recorder role that carries it out.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "screen-recorder/src/recorder.hpp"
#include "util/json.hpp"
#include "util/result.hpp"

namespace screen_recorder {

struct RecordingParams {
    int32_t abs_x = 0;       // region's left edge, desktop pixels (primary monitor's corner is 0, 0)
    int32_t abs_y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t fps = 0;
    uint64_t max_seconds = 0;
    uint32_t bitrate = 0;    // bits per second
    bool hardware = false;   // ask for the hardware encoder first
    std::filesystem::path output_path;
    std::optional<uint64_t> requested_at_unix_ms;

    // Compact JSON object with the ten members in declaration order; an absent
    // requested_at_unix_ms is written as null. Fails with "path contains invalid UTF-8
    // characters" when output_path is not UTF-8.
    [[nodiscard]] util::Result<std::string> to_json() const;

    // Reads an object (keys in any order, unknown keys skipped, a known key twice is an error)
    // or an array of the values in field order. Every field but requested_at_unix_ms is
    // required; a value of the wrong type or range is an error naming the expected type.
    // What the strict parser keeps of the record: its ten fields as scalars; any other key is
    // skipped while parsing, whatever it holds and however often it repeats.
    [[nodiscard]] static const util::json::Shape& json_shape();
    [[nodiscard]] static util::Result<RecordingParams> deserialize(const util::json::Value& v);

    // The region that is recorded: width and height rounded down to even and raised to at
    // least 64. The overlay's border and bar placement must use this same region, not the
    // requested one, or the border would not sit around what is recorded.
    [[nodiscard]] CaptureRegion recorded_region() const;

    // The recorder's configuration: recorded_region(), max_frames = fps × max_seconds
    // (saturating, at least 1), and the other values as they are.
    [[nodiscard]] RecorderConfig recorder_config() const;

    bool operator==(const RecordingParams&) const = default;
};

}  // namespace screen_recorder
