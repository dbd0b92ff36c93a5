#pragma once
// Saturating numeric conversions and arithmetic. Values computed from file contents, pointer
// positions or canvas geometry can be out of range or NaN; these never overflow (which would be
// undefined for signed types) but stop at the limits of the target type.

#include <concepts>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace util {

template <class T>
concept SaturatingInt = std::integral<T> && !std::same_as<std::remove_cv_t<T>, bool>;

// Floating point to integer: truncation toward zero; values beyond the range of `To` give its
// minimum or maximum (infinities included); NaN gives 0.
//   saturating_cast<int32_t>(-2.9) == -2, saturating_cast<int32_t>(1e10) == INT32_MAX,
//   saturating_cast<uint32_t>(-5.0) == 0
template <SaturatingInt To, std::floating_point From>
[[nodiscard]] constexpr To saturating_cast(From v) noexcept {
    using L = std::numeric_limits<To>;
    if (v != v) return To{0};  // NaN
    // 2^digits, one past the maximum; a power of two is exact in every floating type, so the
    // comparisons below are exact and do not suffer from rounding of L::max().
    constexpr From upper = static_cast<From>(L::max() / 2 + 1) * From{2};
    if (v >= upper) return L::max();
    if constexpr (std::is_signed_v<To>) {
        if (v <= -upper) return L::min();  // -2^digits is exactly the minimum
    } else {
        if (v <= From{0}) return To{0};
    }
    return static_cast<To>(v);  // now strictly inside the range: truncates toward zero
}

// a + b, a - b, a * b, stopping at the limits of T instead of wrapping.
template <SaturatingInt T>
[[nodiscard]] constexpr T saturating_add(T a, T b) noexcept {
    T r{};
    if (!__builtin_add_overflow(a, b, &r)) return r;
    if constexpr (std::is_signed_v<T>) return b > 0 ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
    else return std::numeric_limits<T>::max();
}

template <SaturatingInt T>
[[nodiscard]] constexpr T saturating_sub(T a, T b) noexcept {
    T r{};
    if (!__builtin_sub_overflow(a, b, &r)) return r;
    if constexpr (std::is_signed_v<T>) return b < 0 ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
    else return T{0};
}

template <SaturatingInt T>
[[nodiscard]] constexpr T saturating_mul(T a, T b) noexcept {
    T r{};
    if (!__builtin_mul_overflow(a, b, &r)) return r;
    if constexpr (std::is_signed_v<T>) {
        return (a < 0) != (b < 0) ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
    } else {
        return std::numeric_limits<T>::max();
    }
}

}  // namespace util
