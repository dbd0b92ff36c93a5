#pragma once
// Reading the value form of the drawing: a JSON value tree (nlohmann::json, as a capture's
// annotations arrive from the case store or the cloud) is turned into the strict tree that
// the record readers take, so that both forms are read by one code path.
//
// The conversion gives each value the kind the strict parser would give its printed text:
// a non-negative integer that fits in int64 is Int, a larger one UInt; a float is Float with
// its shortest decimal text, so 400.0 stays a float and fails an integer field in both forms;
// a non-finite float is null, as it prints. Strings must be valid UTF-8 and nesting is bounded
// as in the strict parser, so a tree read here could also have been printed and read as text.

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

#include "util/json.hpp"
#include "util/result.hpp"

namespace elements {

// The nesting bound of the drawing's readers in both forms.
inline constexpr size_t kMaxJsonDepth = 128;

[[nodiscard]] util::Result<util::json::Value> strict_from_value(const nlohmann::json& v,
                                                               size_t max_depth = kMaxJsonDepth);

// A tree has no text positions: the strict layer's messages for its values end in
// " at line 0 column 0", which this removes.
[[nodiscard]] std::string without_text_positions(std::string message);

}  // namespace elements
