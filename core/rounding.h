// Clipping and rounding of floating-point samples on the way to integers, inline and
// without branches or comparisons of floats, so that loops of them vectorise (the
// compiler keeps a floating-point comparison that may trap out of such loops).
#pragma once

#include <bit>
#include <cfloat>
#include <cstdint>
#include <limits>

namespace kavu {

// Each operation rounds once to its own type: no wider intermediate precision.
static_assert(FLT_EVAL_METHOD == 0, "float and double arithmetic is done in its own precision");

template <typename T>
struct FloatBits;
template <>
struct FloatBits<float> {
    using type = uint32_t;
};
template <>
struct FloatBits<double> {
    using type = uint64_t;
};

// x rounded to the nearest integer, ties to even (as lrint rounds in the default
// rounding mode), for |x| below 2^22 (float) or 2^51 (double). x + 1.5 × 2^(digits - 1)
// has no fraction bits left, so the addition rounds and the subtraction is exact.
template <typename T>
inline T roundedToNearest(T x) {
    static_assert(std::numeric_limits<T>::is_iec559);
    constexpr T kShift = T(1.5) * T(uint64_t(1) << (std::numeric_limits<T>::digits - 1));
    return (x + kShift) - kShift;
}

// x with its magnitude held at most at limit (a positive finite value), its sign kept,
// and NaN made a zero. Worked on the bits: magnitudes of IEEE floats order as their bits
// do, infinity above every finite value and NaN above infinity.
template <typename T>
inline T clippedToMagnitude(T x, T limit) {
    using Bits = typename FloatBits<T>::type;
    constexpr Bits kSign = Bits(1) << (8 * sizeof(Bits) - 1);
    constexpr Bits kInfinity = std::bit_cast<Bits>(std::numeric_limits<T>::infinity());
    const Bits bits = std::bit_cast<Bits>(x);
    const Bits most = std::bit_cast<Bits>(limit);
    Bits magnitude = bits & ~kSign;
    magnitude = magnitude > kInfinity ? 0 : magnitude;
    magnitude = magnitude > most ? most : magnitude;
    return std::bit_cast<T>(magnitude | (bits & kSign));
}

}  // namespace kavu
