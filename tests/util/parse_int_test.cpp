/*
 * Pins the edges of the two integer parsers. parse_i32 takes an optional sign and must use up the
 * whole text, while parse_digits takes bare digits. Both answer a malformed text and an
 * out-of-range one with the same empty optional.
 */
#include "util/parse_int.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace {

TEST(ParseInt, SignedThirtyTwoBitLimitsAndStrayCharacters) {
    const struct {
        std::string_view text;
        std::optional<std::int32_t> want;
    } cases[] = {
        {"2147483647", 2147483647},      {"2147483648", std::nullopt},
        {"-2147483648", INT32_MIN},      {"-2147483649", std::nullopt},
        {"+7", 7},                       {"-0", 0},
        {"000000000000001", 1},          {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},              {"-", std::nullopt},
        {"+-1", std::nullopt},           {" 1", std::nullopt},
        {"1 ", std::nullopt},            {"1a", std::nullopt},
        {"\xD9\xA1", std::nullopt},  // an Arabic-Indic digit is not an ASCII digit
    };
    for (const auto& c : cases) EXPECT_EQ(util::parse_i32(c.text), c.want) << c.text;
}

// UINT64_MAX passes and one more fails, so overflow has to be noticed before the 64-bit total
// wraps round to 0.
TEST(ParseInt, DigitsFillSixtyFourBitsExactly) {
    EXPECT_EQ(util::parse_digits("18446744073709551615"), UINT64_MAX);
    EXPECT_EQ(util::parse_digits("18446744073709551616"), std::nullopt);
    EXPECT_EQ(util::parse_digits("+1"), std::nullopt);
}

}  // namespace
