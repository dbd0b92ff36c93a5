#include "app/browser/open_case_window.hpp"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(OpenCaseWindow, EveryIdReachesTheCommandLineExceptAnOptionLookalike) {
    // The id is one argv element of its own, so its characters need no care; only an id the new
    // process would read as an option is refused, and an id an argv element cannot carry.
    struct Case {
        std::string id;
        bool ok;
    };
    const Case cases[] = {
        {"6651f0c2a9e4b1d2c3e4f5a6", true},
        {"diag_42-b", true},
        {"local-d-0f8fad5b-d9cb-469f-a165-70867728950e", true},
        {"local-0f8fad5b-d9cb-469f-a165-70867728950e", true},
        {"local-d-not-a-uuid", true},
        {"a b", true},
        {"id;rm", true},
        {"../x", true},
        {"caf\u00e9:7", true},
        {std::string(300, 'a'), true},
        {"--locked", false},
        {"-x", false},
        {"-", false},
        {"", false},
        {std::string("ab\0cd", 5), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(is_case_id_argument(c.id), c.ok);
        auto argv = open_case_window_argv("/opt/quorvalen", c.id);
        EXPECT_EQ(argv.has_value(), c.ok);
        if (argv) {
            EXPECT_EQ(*argv, (std::vector<std::string>{"/opt/quorvalen", "--open-case-id", c.id, "--locked"}));
        }
    }
}

}  // namespace
}  // namespace app
