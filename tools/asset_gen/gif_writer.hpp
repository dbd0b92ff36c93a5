#pragma once
// Writes an animation of RGB frames as a looping GIF with one global palette. The first frame
// is complete; every later frame is the rectangle around the pixels that changed, with
// unchanged pixels inside it transparent, "do not dispose" and a fixed delay.

#include <cstdint>
#include <string>
#include <vector>

namespace asset_gen {

struct RgbFrame {
    std::vector<std::uint8_t> rgb;  // width * height * 3
};

void write_animated_gif(const std::string& path, int width, int height, const std::vector<RgbFrame>& frames,
                        int delay_centiseconds);

}  // namespace asset_gen
