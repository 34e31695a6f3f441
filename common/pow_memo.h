// pow(base, exponent) kept with the object that asks, for easings that raise a fixed base to the
// step's share of time: most steps pass the same numbers. The value is std::pow's; a base or an
// exponent with other bits is worked out again.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

struct PowMemo {
  float base;
  float exponent;
  float value;
  int32_t valid;  // 0 in a zeroed memo: nothing kept yet
};

inline float pow_memo(PowMemo* k, float base, float exponent) {
  if (k->valid && std::memcmp(&k->base, &base, sizeof base) == 0 &&
      std::memcmp(&k->exponent, &exponent, sizeof exponent) == 0)
    return k->value;
  *k = PowMemo{base, exponent, std::pow(base, exponent), 1};
  return k->value;
}
