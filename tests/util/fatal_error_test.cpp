#include "util/fatal_error.hpp"

#include <gtest/gtest.h>

namespace {

std::string g_seen;
void recording_hook(const std::string& text) { g_seen = text; }  // returns: the program must still end

TEST(FatalErrorDeathTest, DefaultWritesToStderrAndAborts) {
    EXPECT_DEATH(util::fatal_error("store broken"), "Quorvalen panic:\nstore broken");
}

TEST(FatalErrorDeathTest, HookThatReturnsStillEndsTheProgram) {
    EXPECT_DEATH(
        {
            util::set_fatal_error_hook(&recording_hook);
            util::fatal_error("x");
        },
        "");
}

}  // namespace
