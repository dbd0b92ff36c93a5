// The recording parameters of the restart state, read through their parse shape.

#include <cstdint>
#include <string_view>

#include "screen-recorder/src/recording_params.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto v = util::json::parse_strict(text, screen_recorder::RecordingParams::json_shape());
    if (!v) return 0;
    auto p = screen_recorder::RecordingParams::deserialize(*v);
    if (p) (void)p->to_json();
    return 0;
}
