#include "common/text_number.h"
#include "common/whole_number.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int text_read_number(const char* p, double* out, const char** end) {
  const char* s = p;
  if (*s == '-' || *s == '+') s++;
  const char* digits = s;
  while (*s >= '0' && *s <= '9') s++;
  long whole = (long)(s - digits);
  long frac = 0;
  if (*s == '.') {
    s++;
    const char* f = s;
    while (*s >= '0' && *s <= '9') s++;
    frac = (long)(s - f);
  }
  if (whole + frac == 0) return 0;
  if (*s == 'e' || *s == 'E') {
    const char* e = s + 1;
    if (*e == '-' || *e == '+') e++;
    if (*e >= '0' && *e <= '9') {
      while (*e >= '0' && *e <= '9') e++;
      s = e;
    }
  }
  // strtod reads the same span from a bounded copy, so it cannot run on past it.
  char text[128];
  size_t len = (size_t)(s - p);
  if (len >= sizeof text) len = sizeof text - 1;  // a longer spelling is read from its first 127 characters
  std::memcpy(text, p, len);
  text[len] = 0;
  *out = std::strtod(text, nullptr);
  *end = s;
  return 1;
}

int text_write_fixed(char* out, size_t size, float value, int decimals) {
  static const double POWERS[10] = {1.0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  const double scaled = decimals >= 0 && decimals <= 9 ? (double)value * POWERS[decimals] : 0.0;
  if (decimals < 0 || decimals > 9 || !(std::fabs(scaled) < 9007199254740992.0))
    return std::snprintf(out, size, "%.*f", decimals, (double)value);
  uint64_t q = whole_as<uint64_t>(std::fabs(std::nearbyint(scaled)));
  char digits[24];
  int d = 0;
  do {
    digits[d++] = (char)('0' + q % 10);
    q /= 10;
  } while (q);
  while (d < decimals + 1) digits[d++] = '0';
  char text[40];
  int n = 0;
  if (std::signbit(value)) text[n++] = '-';  // printf keeps the sign of a negative zero
  for (int i = d - 1; i >= decimals; i--) text[n++] = digits[i];
  if (decimals > 0) {
    text[n++] = '.';
    for (int i = decimals - 1; i >= 0; i--) text[n++] = digits[i];
  }
  if (size > 0) {
    const size_t k = (size_t)n < size - 1 ? (size_t)n : size - 1;
    std::memcpy(out, text, k);
    out[k] = '\0';
  }
  return n;
}
