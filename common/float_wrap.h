// fmodf for a time or an angle stepped past its period at most once, the common case in a step,
// without the library call. Inside the period the answer is the value itself, and one period
// past it the subtraction is exact, which is what fmodf gives there too; everything else (a
// negative or zero period, a NaN, an infinity, a value further out) goes to the library, so
// every result stays bit for bit the same.
#pragma once
#include <cmath>

inline float float_wrap(float x, float period) {
  if (x >= 0.0f && x < period) return x;
  if (x >= period && x < period + period) return x - period;
  if (x < 0.0f && x > -period) return x;
  return std::fmod(x, period);
}

// For floats only: a double would be narrowed without a word.
float float_wrap(double, double) = delete;
