/*
 * Follows an error up through nested Result calls: parse_digit creates it, sum_two adds which
 * operand failed, and util::context puts an outer prefix in front.
 */
#include "util/result.hpp"

#include <gtest/gtest.h>

namespace {

util::Result<int> parse_digit(char c) {
    // The {:?} format puts a string in double quotes, which the expected texts include; a plain
    // char would get single quotes.
    if (c < '0' || c > '9') return util::fail("not a digit: {:?}", std::string(1, c));
    return c - '0';
}

util::Result<int> sum_two(char a, char b) {
    int x = QRV_TRY_CTX(parse_digit(a), "first");
    int y = QRV_TRY_CTX(parse_digit(b), "second");
    return x + y;
}

TEST(Result, ContextPrefixesChain) {
    struct Case { char a, b; bool ok; const char* text; int value; };
    const Case cases[] = {
        {'1', '2', true, "", 3},
        {'x', '2', false, "first: not a digit: \"x\"", 0},
        {'1', 'y', false, "second: not a digit: \"y\"", 0},
    };
    for (const auto& c : cases) {
        auto r = sum_two(c.a, c.b);
        // Stops the test on a mismatch, before the wrong side of the result is read.
        ASSERT_EQ(r.has_value(), c.ok);
        if (c.ok) EXPECT_EQ(*r, c.value);
        else EXPECT_EQ(r.error(), c.text);
    }
    auto wrapped = util::context(sum_two('a', '1'), "outer");
    EXPECT_EQ(wrapped.error(), "outer: first: not a digit: \"a\"");
}

}  // namespace
