// Linked into every window test program: its tests run on an X server of its own
// (support/private_display.hpp), started before the first test. ctest runs the window tests
// side by side; on one shared display a test that reads the screen would see another test's
// window in it, and windows mapped over each other bring each other expose events, input focus
// changes and the frames those wake.

#include <gtest/gtest.h>

#include "support/private_display.hpp"

namespace {

class PrivateDisplay final : public ::testing::Environment {
public:
    void SetUp() override { test_support::use_private_display(); }
};

[[maybe_unused]] ::testing::Environment* const g_private_display =
    ::testing::AddGlobalTestEnvironment(new PrivateDisplay);

}  // namespace
