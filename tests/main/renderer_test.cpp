/*
 * Checks the helpers that decide about software rendering and put a graphics failure into words.
 * The inputs are plain strings and argument lists, and the results are compared directly, so no
 * window or graphics context is created here. The tests share no state and can run in any order.
 */
#include "main/renderer.hpp"

#include "main/messages.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qrv_main {
namespace {

// The match ignores case but covers the whole value: "WaRp" passes, while "war", "warps" and a
// value with a space at either end fail. Null and empty both count as no match.
TEST(Renderer, AdapterValueIsWarp) {
    const std::vector<std::pair<const char*, bool>> cases = {
        {"warp", true}, {"WARP", true}, {"WaRp", true}, {"warp ", false}, {" warp", false},
        {"war", false}, {"warps", false}, {"", false}, {"gl", false}, {nullptr, false},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(adapter_value_is_warp(value), expected) << (value ? value : "<unset>");
    }
}

TEST(Renderer, TestHookForcesContextFailure) {
    // Null and empty force nothing. With the second argument true, "hardware" stops forcing a
    // failure while "always" still does; the value is case-sensitive, unlike the adapter's.
    EXPECT_FALSE(forced_context_failure(nullptr, false));
    EXPECT_FALSE(forced_context_failure("", false));
    EXPECT_TRUE(forced_context_failure("always", false));
    EXPECT_TRUE(forced_context_failure("always", true));
    EXPECT_TRUE(forced_context_failure("hardware", false));
    EXPECT_FALSE(forced_context_failure("hardware", true));
    EXPECT_FALSE(forced_context_failure("ALWAYS", false));
}

TEST(Renderer, RelaunchKeepsArgumentsAndForcesSoftware) {
    // The space, the semicolon and the empty last argument show that each element must come
    // through whole, without splitting, quoting or dropping.
    const std::vector<std::string> args = {"./quorvalen", "--debug", "--restore-state", "/run/a b.json",
                                           "--open-case-id", "x;rm -rf", ""};
    const Relaunch r = software_relaunch("/opt/q/quorvalen", args);
    // Only element 0 changes: "./quorvalen" gives way to the path passed in.
    const std::vector<std::string> expected_argv = {"/opt/q/quorvalen", "--debug", "--restore-state", "/run/a b.json",
                                                    "--open-case-id", "x;rm -rf", ""};
    EXPECT_EQ(r.argv, expected_argv);
    const std::vector<std::pair<std::string, std::string>> expected_env = {{"QUORVALEN_ADAPTER", "warp"},
                                                                           {"LIBGL_ALWAYS_SOFTWARE", "1"}};
    // Vectors compare in order, so swapping the two overrides fails too.
    EXPECT_EQ(r.env_overrides, expected_env);

    // With no arguments to copy, argv must still hold the program path.
    const Relaunch empty = software_relaunch("/opt/q/quorvalen", {});
    EXPECT_EQ(empty.argv, std::vector<std::string>{"/opt/q/quorvalen"});
}

// The error box draws its text with Xft, which has no glyphs for the marks that isolate a
// message's arguments: the reason stands in the text as it is.
TEST(Renderer, GraphicsErrorTextCarriesTheReasonWithoutIsolationMarks) {
    const std::string text = video_init_error_text("GLX: Failed to create context");
    EXPECT_NE(text.find("GLX: Failed to create context"), std::string::npos);
    EXPECT_EQ(text.find("\u2068"), std::string::npos) << text;
    EXPECT_EQ(text.find("\u2069"), std::string::npos) << text;
}

}  // namespace
}  // namespace qrv_main
