// Numbers read from game data turned into whole numbers: the conversion is truncation toward
// zero as a cast does, but a value outside the int32 range saturates at its end instead of being
// undefined, and NaN takes the caller's default.
#pragma once
#include <cstdint>

int32_t whole_number(double value, int32_t nan_value = 0);
