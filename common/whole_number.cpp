#include "common/whole_number.h"

int32_t whole_number(double value, int32_t nan_value) {
  if (value != value) return nan_value;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return (int32_t)value;
}
