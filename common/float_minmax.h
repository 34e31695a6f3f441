// fminf and fmaxf that the compiler can inline. The library functions stay calls in a Release
// build (their NaN rules differ from the processor's min and max), and hot loops call them
// often. For two ordered operands the answer is the one the library gives (its second operand
// when they compare equal, so the zeros' signs come out the same); a NaN operand goes to the
// library, so every result stays bit for bit the same.
#pragma once
#include <cmath>

inline float float_min(float a, float b) {
  if (__builtin_expect(std::isunordered(a, b), 0)) return fminf(a, b);
  return a < b ? a : b;
}

inline float float_max(float a, float b) {
  if (__builtin_expect(std::isunordered(a, b), 0)) return fmaxf(a, b);
  return a > b ? a : b;
}

// For floats only: a double would be narrowed without a word.
float float_min(double, double) = delete;
float float_max(double, double) = delete;
