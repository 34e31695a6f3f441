// Numbers read from game data turned into whole numbers: the conversion is truncation toward
// zero as a cast does, but a value outside the range saturates at its end instead of being
// undefined, and NaN takes the caller's default.
//
// Every conversion of a floating value to an integer in the game goes through this family (a
// check in the test command finds any other): a value from the data, or one computed from it,
// can be NaN or out of range, where a plain cast is undefined.
#pragma once
#include <cstdint>
#include <limits>
#include <type_traits>

// The range a whole number from game data is held in where it is read (a count, points, a
// time in whole seconds, an index): far beyond any real value, yet small enough that it can
// be counted down, negated or added to another of its kind without leaving the int32 range.
constexpr int32_t WHOLE_DATA_MAX = 1 << 30;
// Distances and positions from game data are held within +-DATA_DISTANCE_MAX: far beyond any
// city, yet a position divided into cells or turned into an index stays a whole number.
constexpr float DATA_DISTANCE_MAX = 1e7f;
// Times in seconds from game data (delays, countdowns, durations) are held within
// +-DATA_SECONDS_MAX: over eleven days, and a countdown made of them stays finite.
constexpr float DATA_SECONDS_MAX = 1e6f;
// Angles from game data in degrees (headings, turns) are held within +-DATA_ANGLE_MAX: a
// hundred turns, far beyond any real one, so that a heading brought back into a half turn a
// full turn at a time gets there in a few steps.
constexpr float DATA_ANGLE_MAX = 36000.0f;

// The value truncated toward zero as a cast to Int does, for any integer type Int; a value
// beyond Int's range saturates at its end, NaN gives nan_value. Inline, and a float is compared
// as a float, so that it costs a hot loop (the mixer, the picture decoder) two compares. A line
// that rounds keeps its own arithmetic (x + 0.5f, std::floor) before it, so that each result
// in range is what the cast gave.
template <typename Int, typename Real>
constexpr Int whole_as(Real value, Int nan_value = 0) {
  static_assert(std::is_integral_v<Int> && std::is_floating_point_v<Real>);
  // 2^digits, the first whole number past Int's largest: a power of two, exact in any Real.
  constexpr Real past_max = [] {
    Real p = 1;
    for (int i = 0; i < std::numeric_limits<Int>::digits; i++) p *= 2;
    return p;
  }();
  if (value != value) return nan_value;
  if (value >= past_max) return std::numeric_limits<Int>::max();
  if constexpr (std::is_signed_v<Int>) {
    if (value <= -past_max) return std::numeric_limits<Int>::min();
  } else {
    if (value <= 0) return 0;
  }
  return (Int)value;
}

// whole_as<int32_t>: the value truncated toward zero, saturating; NaN gives nan_value.
constexpr int32_t whole_number(double value, int32_t nan_value = 0) { return whole_as<int32_t>(value, nan_value); }
// The value truncated toward zero and held within [lo, hi]; NaN gives nan_value.
int32_t whole_within(double value, int32_t lo, int32_t hi, int32_t nan_value);
// whole_within over +-WHOLE_DATA_MAX: the reader of a whole number the game steps in.
int32_t whole_data(double value, int32_t nan_value = 0);
// The value held within [lo, hi]; NaN gives nan_value (the infinities take the ends).
float float_within(float value, float lo, float hi, float nan_value);
// a + b, kept within the int32 range: a sum beyond it stops at its end (score totals that
// would pass 2^31 stay at the largest score instead of wrapping).
int32_t whole_sum(int32_t a, int32_t b);
// A position, offset or extent from game data held within +-DATA_DISTANCE_MAX; NaN gives 0.
inline float data_distance(float value) { return float_within(value, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX, 0.0f); }
