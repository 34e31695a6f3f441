/*
 * Holds or replaces numbers that are NaN or out of range, testing them before any conversion to an
 * integer.
 */
#include "common/whole_number.h"

int32_t whole_within(double value, int32_t lo, int32_t hi, int32_t nan_value) {
  if (value != value) return nan_value;
  if (value >= (double)hi) return hi;
  if (value <= (double)lo) return lo;
  return whole_number(value);
}

int32_t whole_data(double value, int32_t nan_value) {
  return whole_within(value, -WHOLE_DATA_MAX, WHOLE_DATA_MAX, nan_value);
}

float float_within(float value, float lo, float hi, float nan_value) {
  if (value != value) return nan_value;
  return value < lo ? lo : value > hi ? hi : value;
}

float float_in_use(float value, float lo, float hi, float def) {
  // NaN fails both comparisons and so takes def.
  return value >= lo && value <= hi ? value : def;
}

int32_t whole_in_use(double value, int32_t lo, int32_t hi, int32_t def) {
  // The range is tested before truncation: with hi 5, a value of 5.5 gives def, not 5.
  return value >= (double)lo && value <= (double)hi ? whole_number(value) : def;
}

int32_t whole_sum(int32_t a, int32_t b) {
  // Added in 64 bits, where two int32 values cannot overflow.
  const int64_t sum = (int64_t)a + (int64_t)b;
  return sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : (int32_t)sum;
}
