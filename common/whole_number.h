// Numbers read from game data turned into whole numbers: the conversion is truncation toward
// zero as a cast does, but a value outside the int32 range saturates at its end instead of being
// undefined, and NaN takes the caller's default.
#pragma once
#include <cstdint>

int32_t whole_number(double value, int32_t nan_value = 0);
// a + b, kept within the int32 range: a sum beyond it stops at its end (score totals that
// would pass 2^31 stay at the largest score instead of wrapping).
int32_t whole_sum(int32_t a, int32_t b);
