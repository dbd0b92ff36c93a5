/*
 * Checks that conversions and arithmetic stop at the limits of the target type instead of wrapping
 * or running into undefined behaviour. saturating_cast drops the fraction towards zero, clamps
 * what is out of range and turns NaN into 0. The add, sub and mul helpers return the limit on the
 * side where the exact result lies. Most rows sit on a limit or one step either side of it.
 */
#include "util/saturate.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using util::saturating_add;
using util::saturating_cast;
using util::saturating_mul;
using util::saturating_sub;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr int32_t kI32Max = std::numeric_limits<int32_t>::max();
constexpr int32_t kI32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kI64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kI64Min = std::numeric_limits<int64_t>::min();
constexpr uint32_t kU32Max = std::numeric_limits<uint32_t>::max();
constexpr uint64_t kU64Max = std::numeric_limits<uint64_t>::max();

// Usable in constant expressions, as geometry constants may be.
static_assert(saturating_cast<int32_t>(3.7) == 3);
// Signed overflow is not allowed in a constant expression, so this compiles only if the limit is
// reached without overflowing an int32_t on the way.
static_assert(saturating_add<int32_t>(kI32Max, 1) == kI32Max);

TEST(SaturatingCast, DoubleToInt32) {
    struct Case { double in; int32_t out; };
    // Truncation and clamping meet at the edges: -2147483648.9 truncates to the minimum, which is
    // in range, while -2147483649.0 has to be clamped to it. NaN compares false with everything,
    // so range checks alone would not catch it.
    const Case cases[] = {
        {0.0, 0}, {-0.0, 0}, {2.9, 2}, {-2.9, -2}, {0.999, 0}, {-0.999, 0},
        {2147483646.9, 2147483646}, {2147483647.0, kI32Max}, {2147483647.5, kI32Max},
        {2147483648.0, kI32Max}, {1e300, kI32Max}, {kInf, kI32Max},
        {-2147483648.0, kI32Min}, {-2147483648.9, kI32Min}, {-2147483649.0, kI32Min},
        {-1e300, kI32Min}, {-kInf, kI32Min}, {kNan, 0}, {-kNan, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(saturating_cast<int32_t>(c.in), c.out) << c.in;
}

TEST(SaturatingCast, FloatToInt32NearTheTop) {
    // The largest float below 2^31 is 2147483520; 2^31 itself must not wrap to the minimum.
    EXPECT_EQ(saturating_cast<int32_t>(2147483520.0f), 2147483520);
    // kI32Max needs 31 significant bits and a float holds 24, so as a float it rounds up to 2^31.
    // A plain "greater than the maximum" test would therefore let this input through to an
    // undefined conversion.
    EXPECT_EQ(saturating_cast<int32_t>(2147483648.0f), kI32Max);
    EXPECT_EQ(saturating_cast<int32_t>(-2147483648.0f), kI32Min);
    EXPECT_EQ(saturating_cast<int32_t>(std::nanf("")), 0);
    EXPECT_EQ(saturating_cast<int32_t>(-1.5f), -1);
}

TEST(SaturatingCast, ToUnsigned) {
    struct Case { double in; uint32_t out; };
    // Negative inputs all give 0, including -0.5, which truncates there, and minus infinity, which
    // is clamped.
    const Case cases[] = {
        {-1.0, 0}, {-0.5, 0}, {-kInf, 0}, {kNan, 0}, {99.9, 99},
        {4294967295.0, kU32Max}, {4294967295.9, kU32Max}, {4294967296.0, kU32Max}, {kInf, kU32Max},
    };
    for (const auto& c : cases) EXPECT_EQ(saturating_cast<uint32_t>(c.in), c.out) << c.in;

    EXPECT_EQ(saturating_cast<uint64_t>(18446744073709551616.0), kU64Max);  // 2^64
    // 2^63 fits in uint64_t but not in int64_t, so a conversion that passes through the signed
    // type would fail here.
    EXPECT_EQ(saturating_cast<uint64_t>(9223372036854775808.0), uint64_t{1} << 63);
    EXPECT_EQ(saturating_cast<uint64_t>(-3.0), 0u);
}

TEST(SaturatingCast, ToInt64) {
    EXPECT_EQ(saturating_cast<int64_t>(9223372036854775808.0), kI64Max);  // 2^63
    // Doubles just below 2^63 are 1024 apart; this is the nearest one and must come through
    // exactly, not clamped.
    EXPECT_EQ(saturating_cast<int64_t>(9223372036854774784.0), 9223372036854774784);  // below 2^63
    EXPECT_EQ(saturating_cast<int64_t>(-9223372036854775808.0), kI64Min);
    EXPECT_EQ(saturating_cast<int64_t>(-1e19), kI64Min);
    EXPECT_EQ(saturating_cast<int64_t>(kNan), 0);
    EXPECT_EQ(saturating_cast<int64_t>(-12345.75), -12345);
}

TEST(SaturatingArithmetic, Signed32) {
    struct Case { int32_t a, b, add, sub, mul; };
    // On overflow a product takes its limit from the signs of the operands: -65536 * 65536 is
    // -2^32 and gives the minimum, while two negative factors give the maximum.
    const Case cases[] = {
        {2, 3, 5, -1, 6},
        {kI32Max, 1, kI32Max, kI32Max - 1, kI32Max},
        {kI32Min, -1, kI32Min, kI32Min + 1, kI32Max},  // -min overflows upward
        {kI32Min, 1, kI32Min + 1, kI32Min, kI32Min},
        {0, kI32Min, kI32Min, kI32Max, 0},             // 0 - min overflows upward
        {-1, kI32Max, kI32Max - 1, kI32Min, -kI32Max},
        {65536, 65536, 131072, 0, kI32Max},
        {-65536, 65536, 0, -131072, kI32Min},
        {-65536, -65536, -131072, 0, kI32Max},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(saturating_add(c.a, c.b), c.add) << c.a << " + " << c.b;
        EXPECT_EQ(saturating_sub(c.a, c.b), c.sub) << c.a << " - " << c.b;
        EXPECT_EQ(saturating_mul(c.a, c.b), c.mul) << c.a << " * " << c.b;
    }
}

TEST(SaturatingArithmetic, Signed64) {
    EXPECT_EQ(saturating_add(kI64Max, int64_t{1}), kI64Max);
    EXPECT_EQ(saturating_add(kI64Min, int64_t{-1}), kI64Min);
    EXPECT_EQ(saturating_sub(kI64Min, int64_t{1}), kI64Min);
    // The exact result is 2^63 - 1, which just fits. Rewriting the subtraction as adding -kI64Min
    // would overflow on the negation.
    EXPECT_EQ(saturating_sub(int64_t{-1}, kI64Min), kI64Max);
    EXPECT_EQ(saturating_mul(kI64Min, int64_t{-1}), kI64Max);
    EXPECT_EQ(saturating_mul(int64_t{1} << 32, -(int64_t{1} << 32)), kI64Min);
    // 3037000499 is the largest integer whose square fits in int64_t, so the product must be
    // exact.
    EXPECT_EQ(saturating_mul(int64_t{3037000499}, int64_t{3037000499}), int64_t{9223372030926249001});
}

TEST(SaturatingArithmetic, Unsigned) {
    EXPECT_EQ(saturating_add(kU32Max, 1u), kU32Max);
    EXPECT_EQ(saturating_add(kU32Max - 1, 1u), kU32Max);
    // Unsigned subtraction stops at 0; plain arithmetic would wrap to 4294967294.
    EXPECT_EQ(saturating_sub(3u, 5u), 0u);
    EXPECT_EQ(saturating_sub(5u, 3u), 2u);
    // The product is 2^32, whose low 32 bits are all zero, so a wrapped result would be 0.
    EXPECT_EQ(saturating_mul(65536u, 65536u), kU32Max);
    EXPECT_EQ(saturating_mul(65535u, 65537u), kU32Max);  // exactly 2^32 - 1, no overflow
    EXPECT_EQ(saturating_add(kU64Max, uint64_t{7}), kU64Max);
    EXPECT_EQ(saturating_sub(uint64_t{0}, uint64_t{1}), 0u);
    EXPECT_EQ(saturating_mul(uint64_t{1} << 32, uint64_t{1} << 32), kU64Max);
    // A zero factor needs care in an overflow check that divides by an operand.
    EXPECT_EQ(saturating_mul(uint64_t{0}, kU64Max), 0u);
}

}  // namespace
