/*
 * Covers the strict version parser and the total order built on it. parse accepts or refuses a
 * text as a whole, and compare works on two parsed versions: the three numbers first, then the
 * pre-release, and build metadata as the last tie-breaker. SemVer itself ignores build metadata in
 * precedence, so that last step goes beyond it.
 */
#include "util/semver.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using util::semver::compare;
using util::semver::parse;

TEST(Semver, ParsesOnlyStrictVersionTexts) {
    // A leading zero is allowed in build metadata, as in build.001, but not in the three numbers
    // or in a numeric pre-release identifier such as 01. The last text holds the largest 64-bit
    // number.
    for (const char* good : {"0.0.0", "4.0.1", "4.0.0-beta.20", "1.2.3-0.a-b.x7", "1.0.0+build.001", "1.0.0-rc.1+7",
                             "18446744073709551615.0.0"}) {
        EXPECT_TRUE(parse(good).has_value()) << good;
    }
    for (const char* bad : {"", "4.1", "4", "v4.0.0", " 4.0.0", "4.0.0 ", "04.0.0", "4.00.0", "4.0.01", "4.0.0-",
                            "4.0.0+", "4.0.0-beta..1", "4.0.0-01", "4.0.0-be_ta", "4.0.0+a+b", "1.2.3.4",
                            "18446744073709551616.0.0", "-1.0.0", "4.0.0-β"}) {
        EXPECT_FALSE(parse(bad).has_value()) << bad;
    }
}

TEST(Semver, OrdersByPrecedenceThenBuildMetadata) {
    // Each pair: left strictly below right.
    const std::pair<const char*, const char*> below[] = {
        {"4.0.0-beta.19", "4.0.0"},          // a release outranks its pre-releases
        {"4.0.0-beta.3", "4.0.0-beta.19"},   // numeric identifiers by value
        {"4.0.0-beta.2", "4.0.0-beta.19"},
        {"4.0.0-beta.19", "4.0.0-beta.20"},
        {"1.0.0-alpha", "1.0.0-alpha.1"},    // a shorter list ranks lower
        {"1.0.0-alpha.1", "1.0.0-alpha.beta"},  // numeric below alphanumeric
        {"1.0.0-alpha.beta", "1.0.0-beta"},
        {"1.0.0-beta.11", "1.0.0-rc.1"},
        {"1.0.0-Z", "1.0.0-a"},              // ASCII order
        {"1.9.0", "1.10.0"},
        {"1.0.99", "1.1.0"},
        {"4.1.0", "4.1.0+7"},                // absent build metadata ranks below any
        {"4.1.0+7", "4.1.0+8"},
        {"4.1.0+8", "4.1.0+10"},
        {"4.1.0+9", "4.1.0+a"},
        {"4.1.0+a", "4.1.0+a.1"},
        {"4.0.0-rc.1+zzz", "4.0.0"},         // build metadata decides only at the very end
        {"1.0.0-99999999999999999999", "1.0.0-100000000000000000000"},
    };
    for (const auto& [lo, hi] : below) {
        auto a = parse(lo);
        auto b = parse(hi);
        // Both texts must parse before the results are dereferenced below.
        ASSERT_TRUE(a && b) << lo << " " << hi;
        EXPECT_TRUE(compare(*a, *b) < 0) << lo << " < " << hi;
        // The reverse comparison catches an order that is not antisymmetric.
        EXPECT_TRUE(compare(*b, *a) > 0) << hi << " > " << lo;
    }
    for (const char* same : {"4.0.0", "4.0.0-beta.19", "4.0.0+7"}) {
        EXPECT_TRUE(compare(*parse(same), *parse(same)) == 0) << same;
    }
}

}  // namespace
