#pragma once
// An 8-bit RGBA colour, channels in the order red, green, blue, alpha. The GUI toolkit takes the
// bytes unchanged; in JSON a colour is an array of exactly four integers from 0 to 255.

#include <cstdint>

namespace util {

struct Rgba8 {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;

    bool operator==(const Rgba8&) const = default;
};

}  // namespace util
