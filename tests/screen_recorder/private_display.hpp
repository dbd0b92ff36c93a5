#pragma once
// The GUI tests of this area run on a private Xvfb each (tests/support/private_display.hpp).

#include "support/private_display.hpp"

namespace screen_recorder::testing {

inline bool use_private_display() { return test_support::use_private_display(); }

}  // namespace screen_recorder::testing
