#pragma once
// Total conversions of floating-point values to integers. A stored or read number may be
// anything (huge, negative, infinite, NaN): every conversion to an integer, a count, a point
// index or a pixel goes through these, which clamp to the target range instead of invoking
// undefined behaviour. NaN gives the caller's fallback (0 unless told).
#include <cmath>
#include <cstdint>
#include <limits>

namespace platform {

// `v` clamped to [lo, hi] and converted; NaN gives `nan`. `v` is taken as it is (no rounding:
// callers trunc or round first, so that the clamp sees the final integer value).
template <typename Int>
constexpr Int clampToRange(long double v, Int lo, Int hi, Int nan = 0)
{
    if (std::isnan(v))
        return nan;
    if (v <= static_cast<long double>(lo))
        return lo;
    if (v >= static_cast<long double>(hi))
        return hi;
    return static_cast<Int>(v);
}

// Cut toward zero (Trunc) and clamped to the range of Int.
template <typename Int = int>
Int truncClamped(long double v, Int nan = 0)
{
    return clampToRange<Int>(std::trunc(v), std::numeric_limits<Int>::min(),
                             std::numeric_limits<Int>::max(), nan);
}

// To the nearest integer with halves to even (Round) and clamped to the range of Int.
template <typename Int = int>
Int roundClamped(long double v, Int nan = 0)
{
    return clampToRange<Int>(std::nearbyint(v), std::numeric_limits<Int>::min(),
                             std::numeric_limits<Int>::max(), nan);
}

// Pixels and point indexes: kept within +-2^24, so that sums and differences of a few of them
// stay far from the int limits and a drawing never asks for an absurd amount of memory.
inline constexpr int kPixelLimit = 1 << 24;

inline int roundPixel(long double v, int nan = 0)
{
    return clampToRange<int>(std::nearbyint(v), -kPixelLimit, kPixelLimit, nan);
}
inline int truncPixel(long double v, int nan = 0)
{
    return clampToRange<int>(std::trunc(v), -kPixelLimit, kPixelLimit, nan);
}

// Narrowing to a 4-byte float: beyond the float range the value becomes an infinity of its
// sign (what IEEE rounding gives, without the undefined conversion); NaN stays NaN.
inline float narrowToFloat(double v)
{
    if (v > static_cast<double>(std::numeric_limits<float>::max()))
        return std::numeric_limits<float>::infinity();
    if (v < -static_cast<double>(std::numeric_limits<float>::max()))
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

// A finite value, or `fallback` for NaN and infinities.
inline double finiteOr(double v, double fallback = 0.0)
{
    return std::isfinite(v) ? v : fallback;
}

// Whether v is finite and a whole number within [lo, hi].
inline bool isWholeIn(double v, double lo, double hi)
{
    return std::isfinite(v) && v >= lo && v <= hi && std::trunc(v) == v;
}

} // namespace platform
