#pragma once
// A drawing with every serialised field present and awkward values where the JSON rules have
// something to say: negative and extreme integers, floats that are not exact in decimal, text
// that needs escapes and non-ASCII letters, spans with and without their optional fields.

#include "elements/drawing.hpp"

namespace elements::testing {

[[nodiscard]] DrawingState sample_drawing();

}  // namespace elements::testing
