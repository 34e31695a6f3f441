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

// The ranges numbers from game data are held in where they are read. Each is set by the use
// that bounds it, far beyond any real value yet small enough that the use still works at the
// range's own ends; the static_asserts below (and tests where the arithmetic is not constexpr)
// hold each to its use. A number with a narrower use is held at the narrower range by its reader.

// Whole numbers the game steps in (counts, points, times in whole seconds, indices): one can be
// counted down, negated or added to another of its kind without leaving the int32 range (two at
// either end add to 2^31 - 128 or its negation). Readers that keep such a number in a float hold
// it at (float)WHOLE_DATA_MAX, so the end is one a float holds exactly.
constexpr int32_t WHOLE_DATA_MAX = (1 << 30) - 64;
static_assert((int64_t)WHOLE_DATA_MAX + WHOLE_DATA_MAX <= INT32_MAX &&
              -(int64_t)WHOLE_DATA_MAX - WHOLE_DATA_MAX >= INT32_MIN &&
              -(int64_t)WHOLE_DATA_MAX - 1 >= INT32_MIN);
static_assert((int64_t)(float)WHOLE_DATA_MAX == WHOLE_DATA_MAX);
// Hit points, and counts that blows or spawns use up (hit points of a monster or a street
// object, hits a thing takes): one blow or one spawn a second uses the whole range up within the longest
// block the autoplay harness expects (1200 s), so that a block held at the range's end can
// still be ended by play.
constexpr int32_t DATA_COUNT_MAX = 1000;
static_assert(DATA_COUNT_MAX * 1 <= 1200);
// Distances and positions (offsets, extents, radii): every whole number made from them stays
// within int (the collision grid's cells of 4 units and their product for a body whose
// radius, half extents and centre offset are all at the range's end; crack cells; texture
// crops), a place made of a few of them stays inside the collision grid's far limit, and a
// walking step of a 60th of a unit still moves a place at the range's end. Tested at its end
// with the collision grid (tests/common/whole_number_test.cpp).
constexpr float DATA_DISTANCE_MAX = 5e4f;
static_assert(DATA_DISTANCE_MAX + 1.0f / 60.0f != DATA_DISTANCE_MAX &&
              -DATA_DISTANCE_MAX + 1.0f / 60.0f != -DATA_DISTANCE_MAX);
// Times in seconds (delays, countdowns, durations): a step of 1/60 s, counting up or down,
// still changes a time anywhere in the range (a float's step at 2^19 s would be 1/16 s, a
// countdown there would never end), and a countdown made of them stays finite. Over a day.
constexpr float DATA_SECONDS_MAX = 1e5f;
static_assert(DATA_SECONDS_MAX - 1.0f / 60.0f != DATA_SECONDS_MAX &&
              DATA_SECONDS_MAX + 1.0f / 60.0f != DATA_SECONDS_MAX &&
              -DATA_SECONDS_MAX + 1.0f / 60.0f != -DATA_SECONDS_MAX &&
              -DATA_SECONDS_MAX - 1.0f / 60.0f != -DATA_SECONDS_MAX);
// Angles in degrees (headings, turns): a hundred turns, so that a heading brought back into a
// half turn a full turn at a time gets there in a hundred steps, and a turn of a degree a
// second at 1/60 s a step still changes a heading at the range's end.
constexpr float DATA_ANGLE_MAX = 36000.0f;
static_assert(DATA_ANGLE_MAX / 360.0f <= 100.0f && DATA_ANGLE_MAX - 1.0f / 60.0f != DATA_ANGLE_MAX &&
              -DATA_ANGLE_MAX + 1.0f / 60.0f != -DATA_ANGLE_MAX);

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
// A number whose use takes only [lo, hi] (one side of 0, or less than the family's range, where
// the range's end would leave play unplayable): the value when inside, else, NaN included, the
// field's own default, the value it reads as when the data lacks it.
float float_in_use(float value, float lo, float hi, float def);
// The same for a whole number: truncated toward zero, and def when outside [lo, hi] or NaN.
int32_t whole_in_use(double value, int32_t lo, int32_t hi, int32_t def);
// a + b, kept within the int32 range: a sum beyond it stops at its end (score totals that
// would pass 2^31 stay at the largest score instead of wrapping).
int32_t whole_sum(int32_t a, int32_t b);
// A position, offset or extent from game data held within +-DATA_DISTANCE_MAX; NaN gives 0.
inline float data_distance(float value) { return float_within(value, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX, 0.0f); }
