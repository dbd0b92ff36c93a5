#pragma once
// A generic JSON value carried inside a case record without being interpreted (a capture's
// drawing state). Objects keep their members in ascending byte order of the keys, so equal
// trees write equal texts; numbers keep unsigned, signed and floating point apart.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "util/json.hpp"

namespace cases {

struct JsonTree {
    enum class Kind : uint8_t { Null, Bool, UInt, Int, Float, String, Array, Object };

    Kind kind = Kind::Null;
    bool b = false;
    uint64_t u = 0;  // UInt: a non-negative integer
    int64_t i = 0;   // Int: a negative integer
    double f = 0.0;  // Float: a fraction or exponent in the text, or an integer too large for 64 bits
    std::string s;
    std::vector<JsonTree> items;
    std::vector<std::pair<std::string, JsonTree>> members;  // sorted by key, keys unique

    friend bool operator==(const JsonTree&, const JsonTree&) = default;

    // Converts a parsed value; object members are sorted by key.
    [[nodiscard]] static JsonTree from_value(const util::json::Value& v);

    // Compact text: integers in plain decimal, floats in the shortest form that reads back
    // (keeping ".0"), non-finite floats as null, members in key order.
    void write(std::string& out) const;
};

}  // namespace cases
